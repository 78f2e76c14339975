/*
 * Prints every index below COLOR_COUNT with its entry in color_names.
 */
#include <stdio.h>

#include "colors.h"

int main(void)
{
    for (int c = 0; c < COLOR_COUNT; ++c)
        printf("%d %s\n", c, color_names[c]);
    return 0;
}
