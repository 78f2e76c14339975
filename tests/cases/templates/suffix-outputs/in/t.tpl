[+ tembrel5 template c .h x=%s-x.%s lst=listing.txt null +]
Hello [+ name +][+# a comment +]!
Second of list: [+ list [1] +], joined \
[+ name \+]
line.
