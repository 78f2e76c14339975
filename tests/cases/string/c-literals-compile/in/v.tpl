[+ tembrel5 template c +]
#include <stdio.h>
[+ FOR val +]
static const char c[+ (for-index) +][] = [+ (c-string (get "val")) +];
static const char k[+ (for-index) +][] = [+ (kr-string (get "val")) +];[+
ENDFOR +]

int main(void)
{[+ FOR val +]
    fwrite(c[+ (for-index) +], 1, sizeof c[+ (for-index) +] - 1, stdout);
    putchar('|');
    fwrite(k[+ (for-index) +], 1, sizeof k[+ (for-index) +] - 1, stdout);
    putchar('\n');[+
ENDFOR +]
    return 0;
}
