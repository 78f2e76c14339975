int a;
/* START USER CODE -- DO NOT CHANGE THIS COMMENT */
hand-written body
/* END   USER CODE -- DO NOT CHANGE THIS COMMENT */
int b;
// START tail keep it
// END   tail keep it
