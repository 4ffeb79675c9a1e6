#ifndef TREETYPES_H
#define TREETYPES_H

// Truth values of the split and tree queries: 1 or 0, held in an int like the
// switches of the run parameters. (A repeated typedef of the same type is harmless
// should another header of the library declare it as well.)
typedef int Boolean;

#endif
