/* Two short lines of plain text, not C declarations. */
A B
str
