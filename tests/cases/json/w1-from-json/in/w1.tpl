[+ tembrel5 template c +]
/* [+ (count "rec") +] records */
typedef enum {
[+ FOR rec +]    ID_[+ (string-upcase (get "name")) +],
[+ ENDFOR +]    ID_COUNT
} rec_id_t;

static rec_info_t const rec_info[] = {
[+ FOR rec +]    { /* [+ name +] */
        .type  = "[+ type +]",
        .value = [+ value +],
        .flags = [+ IF required +]REQUIRED[+ ELSE +]OPTIONAL[+ ENDIF +],
        .doc   = [+ (c-string (get "doc")) +] },
[+ ENDFOR +]};
