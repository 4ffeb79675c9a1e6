#ifndef LINALG_H
#define LINALG_H

// Dense linear algebra for the substitution matrices: the inverse of a square
// matrix by LU decomposition (Crout, implicit partial pivoting) and the eigen
// decomposition of a real general matrix (balancing, Hessenberg reduction and
// shifted QR, as in the EISPACK rg path). Matrices are arrays of row pointers,
// element [row][column]; every routine works in place on the caller's storage.

// Inverts the n x n matrix a into a_inv; a is overwritten by its LU factors.
// col (n doubles) and indx (n ints) are work space. Returns 0, or 1 when a has
// a row of zeros (a_inv is then left unchanged).
int InvertMatrix(double** a, int n, double* col, int* indx, double** a_inv);

// LU decomposition of a row permutation of a, in place. indx[j] is the row
// exchanged with row j at step j; vv (n doubles) is work space; *pd (when pd is
// not null) receives +1 or -1 for an even or odd number of exchanges.
// Returns 0, or 1 for a matrix with a row of zeros.
int LUDecompose(double** a, int n, double* vv, int* indx, double* pd);

// Eigenvalues (v real parts, vi imaginary parts) and right eigenvectors
// (column k of u for eigenvalue k) of the n x n real matrix a, which is
// destroyed. iwork (n ints) and work (n doubles) are work space. Returns 0
// when every eigenvalue is real, 2 when some are complex, 1 when the QR
// iteration failed. Eigenvalues are unsorted and eigenvectors unnormalised.
int EigenRealGeneral(int n, double** a, double* v, double* vi, double** u, int* iwork,
                     double* work);

#endif
