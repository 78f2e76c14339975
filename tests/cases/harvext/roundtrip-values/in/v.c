/*=*
 * apos: it's 'quoted'
 * back: C:\path\to\ and a final \
 * dq: "starts quoted" but goes on
 * open: "never closed
 * close: */ and =* and /*= and // here
 * utf8: café – 日本語
 * lone: {
 * multi:
 *   line one ends with \
 *
 *   #endif
 *   line 'two'
 * literal: 'it\'s'
 * dliteral: "tab\there"
 * tick: `echo no` and $(< /etc/passwd)
=*/
