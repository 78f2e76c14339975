[+ tembrel5 template txt +]
[+ FOR entry +]/* entry [+ name +] */
struct [+ name +]_s {
    [+ type +] value;   /* [+ desc +] */
    int index;
[+ IF flag +]    int flagged;
[+ ELSE +]    int plain;
[+ ENDIF +][+ CASE kind +][+ == alpha +]    /* kind alpha */
[+ == beta +]    /* kind beta */
[+ * +]    /* kind other: [+ kind +] */
[+ ESAC +]};
static const [+ type +] [+ name +]_init = [+ value +];
#define [+ name +]_DESC "[+ desc +]"

[+ ENDFOR +]
