/* Holds one line of plain text rather than compilable C. */
made

