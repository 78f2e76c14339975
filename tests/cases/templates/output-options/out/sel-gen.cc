// Holds a single word of plain text, not compilable C++.
text
