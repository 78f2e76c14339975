def-file:dir/q.def
def-file-line:from q.def line 2|5@q.def
tpl-file:q|q.tpl
tpl-file-line:from q.tpl line 5
tpl-file-next-line:# 7 "q.tpl"
line-marker:#line 7 "q.tpl"

suffix:b base-name:q
