/* Holds one line of plain text, two words, not compilable C. */
pass c
