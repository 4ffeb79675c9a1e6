#include "linalg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// ---------------------------------------------------------------------------
// LU back substitution for one right-hand side b, in place.
void LUBackSubst(double** a, int n, const int* indx, double* b) {
  int ii = -1;  // first index with a non-zero sum; earlier terms are all zero
  for (int i = 0; i < n; i++) {
    int ip = indx[i];
    double sum = b[ip];
    b[ip] = b[i];
    if (ii >= 0) {
      for (int j = ii; j < i; j++) sum -= a[i][j] * b[j];
    } else if (sum != 0) {
      ii = i;
    }
    b[i] = sum;
  }
  for (int i = n - 1; i >= 0; i--) {
    double sum = b[i];
    for (int j = i + 1; j < n; j++) sum -= a[i][j] * b[j];
    b[i] = sum / a[i][i];
  }
}

// |a| with the sign of b (b = 0 counts as positive).
double D_sign(double a, double b) { return b >= 0 ? std::fabs(a) : -std::fabs(a); }

// (cr + i ci) = (ar + i ai) / (br + i bi), scaled against overflow.
void CDiv(double ar, double ai, double br, double bi, double* cr, double* ci) {
  double s = std::fabs(br) + std::fabs(bi);
  double ars = ar / s, ais = ai / s, brs = br / s, bis = bi / s;
  s = brs * brs + bis * bis;
  *cr = (ars * brs + ais * bis) / s;
  *ci = (ais * brs - ars * bis) / s;
}

// Moves row and column j to position m, recording j in scale[m]: columns over
// rows 0..l, rows over columns k..n-1.
void Exchange(int j, int k, int l, int m, int n, double** a, double* scale) {
  scale[m] = j;
  if (j == m) return;
  for (int i = 0; i <= l; i++) std::swap(a[i][j], a[i][m]);
  for (int i = k; i < n; i++) std::swap(a[j][i], a[m][i]);
}

bool AllFinite(int n, double** a) {
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      if (!std::isfinite(a[i][j])) return false;
  return true;
}

// Balancing: isolates eigenvalues by permutation, then scales rows and
// columns low..high by powers of 2 until their norms are close. Returns false,
// leaving the matrix unusable, when a scaling would leave the finite numbers:
// the sweeps could then never settle.
bool Balanc(int n, double** a, int* low, int* high, double* scale) {
  const double radix = 2.0;
  const double b2 = radix * radix;
  int k = 0;
  int l = n - 1;

  // Rows that isolate an eigenvalue go to the bottom.
  for (int j = l; j >= 0; j--) {
    bool isolated = true;
    for (int i = 0; i <= l; i++) {
      if (i != j && a[j][i] != 0) {
        isolated = false;
        break;
      }
    }
    if (!isolated) continue;
    Exchange(j, k, l, l, n, a, scale);
    if (l == 0) {
      *low = k;
      *high = l;
      return true;
    }
    l--;
  }

  // Columns that isolate an eigenvalue go to the left.
  for (int j = k; j <= l; j++) {
    bool isolated = true;
    for (int i = k; i <= l; i++) {
      if (i != j && a[i][j] != 0) {
        isolated = false;
        break;
      }
    }
    if (!isolated) continue;
    Exchange(j, k, l, k, n, a, scale);
    k++;
  }

  for (int i = k; i <= l; i++) scale[i] = 1.0;
  bool noconv;
  do {
    noconv = false;
    for (int i = k; i <= l; i++) {
      double c = 0, r = 0;
      for (int j = k; j <= l; j++) {
        if (j == i) continue;
        c += std::fabs(a[j][i]);
        r += std::fabs(a[i][j]);
      }
      if (c == 0 || r == 0) continue;
      // Norms near the top of the range would overflow while being compared.
      if (!std::isfinite(c + r) || !std::isfinite(r * radix)) return false;
      double g = r / radix;
      double f = 1.0;
      double s = c + r;
      while (c < g) {
        f *= radix;
        c *= b2;
      }
      g = r * radix;
      while (c >= g) {
        f /= radix;
        c /= b2;
      }
      if ((c + r) / f >= 0.95 * s) continue;
      g = 1.0 / f;
      scale[i] *= f;
      noconv = true;
      for (int j = k; j < n; j++) a[i][j] *= g;
      for (int j = 0; j <= l; j++) a[j][i] *= f;
      if (!std::isfinite(scale[i]) || scale[i] == 0) return false;
    }
  } while (noconv);
  *low = k;
  *high = l;
  return true;
}

// Reduction to upper Hessenberg form by stabilised elementary similarity
// transformations; the interchanges are recorded in intchg.
void ElmHes(int n, int low, int high, double** a, int* intchg) {
  for (int m = low + 1; m < high; m++) {
    int mm1 = m - 1;
    double x = 0;
    int i = m;
    for (int j = m; j <= high; j++) {
      if (std::fabs(a[j][mm1]) > std::fabs(x)) {
        x = a[j][mm1];
        i = j;
      }
    }
    intchg[m] = i;
    if (i != m) {
      for (int j = mm1; j < n; j++) std::swap(a[i][j], a[m][j]);
      for (int j = 0; j <= high; j++) std::swap(a[j][i], a[j][m]);
    }
    if (x == 0) continue;
    for (i = m + 1; i <= high; i++) {
      double y = a[i][mm1];
      if (y == 0) continue;
      y /= x;
      a[i][mm1] = y;
      for (int j = m; j < n; j++) a[i][j] -= y * a[m][j];
      for (int j = 0; j <= high; j++) a[j][m] += y * a[j][i];
    }
  }
}

// Accumulates the transformations of ElmHes into z.
void ElTran(int n, int low, int high, double** a, const int* intchg, double** z) {
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) z[i][j] = 0.0;
    z[i][i] = 1.0;
  }
  for (int mp = high - 1; mp > low; mp--) {
    for (int i = mp + 1; i <= high; i++) z[i][mp] = a[i][mp - 1];
    int i = intchg[mp];
    if (i == mp) continue;
    for (int j = mp; j <= high; j++) {
      z[mp][j] = z[i][j];
      z[i][j] = 0.0;
    }
    z[i][mp] = 1.0;
  }
}

// A stand-in for a zero divisor: the reference scaled down by 0.01 until it no
// longer changes the reference when added to it.
double NegligibleAgainst(double reference) {
  double t = reference;
  do {
    t *= 0.01;
  } while (reference + t > reference);
  return t;
}

// Rescales column en (rows i..en) when its entry at i is so large that its
// inverse vanishes against it.
void OverflowControl(double** h, int i, int en, double t) {
  if (t == 0) return;
  if (t + 1.0 / t > t) return;
  for (int j = i; j <= en; j++) h[j][en] /= t;
}

const double ComplexTolerance = 1e-12;

// Eigenvectors of the quasi-triangular matrix left by the QR iteration.
void BackSubstitute(int n, double** h, const double* wr, const double* wi, double norm) {
  for (int en = n - 1; en >= 0; en--) {
    double p = wr[en];
    double q = wi[en];
    int na = en - 1;
    if (q == 0) {
      // Real vector.
      int m = en;
      h[en][en] = 1.0;
      double zz = 0, s = 0;
      for (int i = na; i >= 0; i--) {
        double w = h[i][i] - p;
        double r = 0;
        for (int j = m; j <= en; j++) r += h[i][j] * h[j][en];
        if (wi[i] < 0) {
          zz = w;
          s = r;
          continue;
        }
        m = i;
        if (wi[i] == 0) {
          double t = (w != 0) ? w : NegligibleAgainst(norm);
          h[i][en] = -r / t;
        } else {
          double x = h[i][i + 1];
          double y = h[i + 1][i];
          double qq = (wr[i] - p) * (wr[i] - p) + wi[i] * wi[i];
          double t = (x * s - zz * r) / qq;
          h[i][en] = t;
          if (std::fabs(x) > std::fabs(zz)) {
            h[i + 1][en] = (-r - w * t) / x;
          } else {
            h[i + 1][en] = (-s - y * t) / zz;
          }
        }
        OverflowControl(h, i, en, std::fabs(h[i][en]));
      }
    } else if (q < -ComplexTolerance) {
      // Complex vector: the second member of a pair; the last component is
      // chosen imaginary so that the eigenvector matrix is triangular.
      int m = na;
      if (std::fabs(h[en][na]) > std::fabs(h[na][en])) {
        h[na][na] = q / h[en][na];
        h[na][en] = -(h[en][en] - p) / h[en][na];
      } else {
        CDiv(0.0, -h[na][en], h[na][na] - p, q, &h[na][na], &h[na][en]);
      }
      h[en][na] = 0.0;
      h[en][en] = 1.0;
      double zz = 0, r = 0, s = 0;
      for (int i = na - 1; i >= 0; i--) {
        double w = h[i][i] - p;
        double ra = 0, sa = 0;
        for (int j = m; j <= en; j++) {
          ra += h[i][j] * h[j][na];
          sa += h[i][j] * h[j][en];
        }
        if (wi[i] < 0) {
          zz = w;
          r = ra;
          s = sa;
          continue;
        }
        m = i;
        if (wi[i] == 0) {
          CDiv(-ra, -sa, w, q, &h[i][na], &h[i][en]);
        } else {
          double x = h[i][i + 1];
          double y = h[i + 1][i];
          double vr = (wr[i] - p) * (wr[i] - p) + wi[i] * wi[i] - q * q;
          double vi = (wr[i] - p) * 2.0 * q;
          if (vr == 0 && vi == 0) {
            vr = NegligibleAgainst(norm * (std::fabs(w) + std::fabs(q) + std::fabs(x) +
                                           std::fabs(y) + std::fabs(zz)));
          }
          CDiv(x * r - zz * ra + q * sa, x * s - zz * sa - q * ra, vr, vi, &h[i][na], &h[i][en]);
          if (std::fabs(x) > std::fabs(zz) + std::fabs(q)) {
            h[i + 1][na] = (-ra - w * h[i][na] + q * h[i][en]) / x;
            h[i + 1][en] = (-sa - w * h[i][en] - q * h[i][na]) / x;
          } else {
            CDiv(-r - y * h[i][na], -s - y * h[i][en], zz, q, &h[i + 1][na], &h[i + 1][en]);
          }
        }
        double t = std::max(std::fabs(h[i][na]), std::fabs(h[i][en]));
        if (t != 0 && t + 1.0 / t <= t) {
          for (int j = i; j <= en; j++) {
            h[j][na] /= t;
            h[j][en] /= t;
          }
        }
      }
    }
  }
}

// Eigenvalues and eigenvectors of an upper Hessenberg matrix by the shifted
// double-step QR method. Returns 0, or the index of the eigenvalue that did
// not converge within 30 n iterations (at least 2: an eigenvalue that needs
// iterating has two rows above it in its block).
int Hqr2(int n, int low, int high, double** h, double* wr, double* wi, double** z) {
  double norm = 0.0;
  int k = 0;
  for (int i = 0; i < n; i++) {
    for (int j = k; j < n; j++) norm += std::fabs(h[i][j]);
    k = i;
    if (i < low || i > high) {
      wr[i] = h[i][i];
      wi[i] = 0.0;
    }
  }

  int en = high;
  double t = 0.0;
  int itn = 30 * n;
  double p = 0, q = 0, r = 0, s = 0, w = 0, x = 0, y = 0, zz = 0;

  while (en >= low) {
    int its = 0;
    int na = en - 1;
    int enm2 = na - 1;
    for (;;) {
      // Look for a single small subdiagonal element.
      int l;
      for (l = en; l > low; l--) {
        s = std::fabs(h[l - 1][l - 1]) + std::fabs(h[l][l]);
        if (s == 0.0) s = norm;
        if (s + std::fabs(h[l][l - 1]) == s) break;
      }
      x = h[en][en];
      if (l == en) {
        // One root found.
        h[en][en] = x + t;
        wr[en] = h[en][en];
        wi[en] = 0.0;
        en = na;
        break;
      }
      y = h[na][na];
      w = h[en][na] * h[na][en];
      if (l == na) {
        // Two roots found.
        p = (y - x) / 2.0;
        q = p * p + w;
        zz = std::sqrt(std::fabs(q));
        h[en][en] = x + t;
        x = h[en][en];
        h[na][na] = y + t;
        if (q >= -ComplexTolerance) {
          zz = p + D_sign(zz, p);
          wr[na] = x + zz;
          wr[en] = wr[na];
          if (zz != 0.0) wr[en] = x - w / zz;
          wi[na] = 0.0;
          wi[en] = 0.0;
          x = h[en][na];
          s = std::fabs(x) + std::fabs(zz);
          p = x / s;
          q = zz / s;
          r = std::sqrt(p * p + q * q);
          p /= r;
          q /= r;
          for (int j = na; j < n; j++) {
            zz = h[na][j];
            h[na][j] = q * zz + p * h[en][j];
            h[en][j] = q * h[en][j] - p * zz;
          }
          for (int i = 0; i <= en; i++) {
            zz = h[i][na];
            h[i][na] = q * zz + p * h[i][en];
            h[i][en] = q * h[i][en] - p * zz;
          }
          for (int i = low; i <= high; i++) {
            zz = z[i][na];
            z[i][na] = q * zz + p * z[i][en];
            z[i][en] = q * z[i][en] - p * zz;
          }
        } else {
          wr[na] = x + p;
          wr[en] = x + p;
          wi[na] = zz;
          wi[en] = -zz;
        }
        en = enm2;
        break;
      }
      if (itn == 0) return en;
      if (its == 10 || its == 20) {
        // Exceptional shift.
        t += x;
        for (int i = low; i <= en; i++) h[i][i] -= x;
        s = std::fabs(h[en][na]) + std::fabs(h[na][enm2]);
        x = 0.75 * s;
        y = x;
        w = -0.4375 * s * s;
      }
      its++;
      itn--;

      // Look for two consecutive small subdiagonal elements.
      int m;
      for (m = enm2; m >= l; m--) {
        zz = h[m][m];
        r = x - zz;
        s = y - zz;
        p = (r * s - w) / h[m + 1][m] + h[m][m + 1];
        q = h[m + 1][m + 1] - zz - r - s;
        r = h[m + 2][m + 1];
        s = std::fabs(p) + std::fabs(q) + std::fabs(r);
        p /= s;
        q /= s;
        r /= s;
        if (m == l) break;
        double tst1 = std::fabs(p) * (std::fabs(h[m - 1][m - 1]) + std::fabs(zz) +
                                      std::fabs(h[m + 1][m + 1]));
        double tst2 = tst1 + std::fabs(h[m][m - 1]) * (std::fabs(q) + std::fabs(r));
        if (tst2 == tst1) break;
      }
      int mp2 = m + 2;
      for (int i = mp2; i <= en; i++) {
        h[i][i - 2] = 0.0;
        if (i != mp2) h[i][i - 3] = 0.0;
      }

      // Double QR step on rows l..en and columns m..en.
      for (k = m; k <= na; k++) {
        bool notlas = (k != na);
        if (k != m) {
          p = h[k][k - 1];
          q = h[k + 1][k - 1];
          r = notlas ? h[k + 2][k - 1] : 0.0;
          x = std::fabs(p) + std::fabs(q) + std::fabs(r);
          if (x == 0.0) continue;
          p /= x;
          q /= x;
          r /= x;
        }
        s = D_sign(std::sqrt(p * p + q * q + r * r), p);
        if (k != m) {
          h[k][k - 1] = -s * x;
        } else if (l != m) {
          h[k][k - 1] = -h[k][k - 1];
        }
        p += s;
        x = p / s;
        y = q / s;
        zz = r / s;
        q /= p;
        r /= p;
        int jmax = std::min(en, k + 3);
        if (!notlas) {
          for (int j = k; j < n; j++) {
            p = h[k][j] + q * h[k + 1][j];
            h[k][j] -= p * x;
            h[k + 1][j] -= p * y;
          }
          for (int i = 0; i <= jmax; i++) {
            p = x * h[i][k] + y * h[i][k + 1];
            h[i][k] -= p;
            h[i][k + 1] -= p * q;
          }
          for (int i = low; i <= high; i++) {
            p = x * z[i][k] + y * z[i][k + 1];
            z[i][k] -= p;
            z[i][k + 1] -= p * q;
          }
        } else {
          for (int j = k; j < n; j++) {
            p = h[k][j] + q * h[k + 1][j] + r * h[k + 2][j];
            h[k][j] -= p * x;
            h[k + 1][j] -= p * y;
            h[k + 2][j] -= p * zz;
          }
          for (int i = 0; i <= jmax; i++) {
            p = x * h[i][k] + y * h[i][k + 1] + zz * h[i][k + 2];
            h[i][k] -= p;
            h[i][k + 1] -= p * q;
            h[i][k + 2] -= p * r;
          }
          for (int i = low; i <= high; i++) {
            p = x * z[i][k] + y * z[i][k + 1] + zz * z[i][k + 2];
            z[i][k] -= p;
            z[i][k + 1] -= p * q;
            z[i][k + 2] -= p * r;
          }
        }
      }
    }
  }

  if (norm == 0.0) return 0;
  BackSubstitute(n, h, wr, wi, norm);

  // Vectors of isolated roots.
  for (int i = 0; i < n; i++) {
    if (i >= low && i <= high) continue;
    for (int j = i; j < n; j++) z[i][j] = h[i][j];
  }
  // Multiply by the transformation matrix to give the vectors of the
  // original matrix.
  for (int j = n - 1; j >= low; j--) {
    int m = std::min(j, high);
    for (int i = low; i <= high; i++) {
      double sum = 0.0;
      for (k = low; k <= m; k++) sum += z[i][k] * h[k][j];
      z[i][j] = sum;
    }
  }
  return 0;
}

// Undoes the balancing on the m eigenvector columns of z.
void BalBak(int n, int low, int high, const double* scale, int m, double** z) {
  if (m == 0) return;
  if (low != high) {
    for (int i = low; i <= high; i++) {
      for (int j = 0; j < m; j++) z[i][j] *= scale[i];
    }
  }
  auto undo = [&](int i) {
    int k = static_cast<int>(scale[i]);
    if (k == i) return;
    for (int j = 0; j < m; j++) std::swap(z[i][j], z[k][j]);
  };
  for (int i = low - 1; i >= 0; i--) undo(i);
  for (int i = high + 1; i < n; i++) undo(i);
}

int EigenRG(int n, double** a, double* wr, double* wi, double** z, int* iv1, double* fv1) {
  // Non-finite entries would keep the balancing and the QR sweeps from ever
  // settling; such a matrix has no eigen system to give.
  int low, high;
  if (!AllFinite(n, a) || !Balanc(n, a, &low, &high, fv1)) return n + 1;
  ElmHes(n, low, high, a, iv1);
  ElTran(n, low, high, a, iv1, z);
  int ierr = Hqr2(n, low, high, a, wr, wi, z);
  if (ierr == 0) BalBak(n, low, high, fv1, n, z);
  return ierr;
}

}  // namespace

int LUDecompose(double** a, int n, double* vv, int* indx, double* pd) {
  if (pd) *pd = 1.0;
  for (int i = 0; i < n; i++) {
    double big = 0.0;
    for (int j = 0; j < n; j++) big = std::max(big, std::fabs(a[i][j]));
    if (big == 0.0) {
      std::printf("singular matrix in routine LUDecompose");
      return 1;
    }
    vv[i] = 1.0 / big;
  }
  for (int j = 0; j < n; j++) {
    for (int i = 0; i < j; i++) {
      double sum = a[i][j];
      for (int k = 0; k < i; k++) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i < n; i++) {
      double sum = a[i][j];
      for (int k = 0; k < j; k++) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      double candidate = vv[i] * std::fabs(sum);
      if (candidate >= big) {  // ties go to the later row
        big = candidate;
        imax = i;
      }
    }
    if (j != imax) {
      for (int k = 0; k < n; k++) std::swap(a[imax][k], a[j][k]);
      if (pd) *pd = -*pd;
      vv[imax] = vv[j];
    }
    indx[j] = imax;
    if (a[j][j] == 0.0) a[j][j] = 1e-20;
    if (j != n - 1) {
      double dum = 1.0 / a[j][j];
      for (int i = j + 1; i < n; i++) a[i][j] *= dum;
    }
  }
  return 0;
}

int InvertMatrix(double** a, int n, double* col, int* indx, double** a_inv) {
  if (LUDecompose(a, n, col, indx, nullptr) != 0) return 1;
  for (int j = 0; j < n; j++) {
    for (int i = 0; i < n; i++) col[i] = 0.0;
    col[j] = 1.0;
    LUBackSubst(a, n, indx, col);
    for (int i = 0; i < n; i++) a_inv[i][j] = col[i];
  }
  return 0;
}

int EigenRealGeneral(int n, double** a, double* v, double* vi, double** u, int* iwork,
                     double* work) {
  int rc = EigenRG(n, a, v, vi, u, iwork, work);
  if (rc != 0) {
    std::printf("\nInternal error in 'EigenRealGeneral'.\nrc = %d\n", rc);
    return 1;
  }
  for (int i = 0; i < n; i++) {
    if (vi[i] != 0) return 2;
  }
  return 0;
}
