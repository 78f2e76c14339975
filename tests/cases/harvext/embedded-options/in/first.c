/*=--subblock=exmp=a, b =*/
/*=--listattr opts=*/
/*=struct one
 * exmp: x, y
 * opts: p, q
=*/
