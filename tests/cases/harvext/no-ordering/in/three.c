/*=*
 * copyright: 2024
=*/
/*=union Alpha
 * size: 4
=*/
