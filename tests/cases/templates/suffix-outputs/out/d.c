/* Three lines of plain text, the second ending in a backslash. */
Hello world!
Second of list: b, joined \
worldline.
