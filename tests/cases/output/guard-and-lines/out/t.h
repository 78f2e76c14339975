/*
 * Tests the macro before defining it, the usual include-guard opening.
 */
#ifndef MY_T_H_GUARD
#define MY_T_H_GUARD 1
