/*=struct tricky
 * apos: it's 'quoted'
 * back: C:\path\to\ and a final \
 * dq: "starts quoted" but goes on
 * open: "never closed
 * close: */ and =* and /*= and // here
 * utf8: café – 日本語
 * brace: { inner = 'x'; list = a, b; }
 * lone: {
 * multi:
 *   line one ends with \
 *
 *   line 'two'
 * hash: #include /etc/passwd
 * tick: `rm -rf /` and $(< /etc/passwd)
=*/
