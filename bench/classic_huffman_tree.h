// The adaptive Huffman tree of the 1988 LZHUF program, as that program
// keeps it: global arrays of the types it declares (unsigned weights, int
// links), a linear search for the place a node moves to, and the halving
// rebuild done in full. The two yardstick tools (the classic decoder and
// encoder) each include it once, so both are timed with the same tree
// upkeep the published program pays for.
#pragma once

#include <cstring>

namespace {

constexpr int F = 30;  // longest match
constexpr int THRESHOLD = 2;  // longer than this is coded as a match
constexpr unsigned N_CHAR = 256 - THRESHOLD + F;  // symbols: literals, then match lengths
constexpr unsigned T = N_CHAR * 2 - 1;  // nodes
constexpr unsigned R = T - 1;  // root
constexpr unsigned MAX_FREQ = 0x8000;  // root weight that calls for a rebuild

unsigned freq[T + 1];  // freq[T] is a sentinel that ends every search
int prnt[T + N_CHAR];  // parents of nodes; from T on, the leaf of each symbol
int son[T];  // first child of each node (T + symbol for a leaf)
// The rebuild moves weights and children by one byte count.
static_assert(sizeof freq[0] == sizeof son[0]);

void StartHuff() {
  unsigned i, j;
  for (i = 0; i < N_CHAR; i++) {
    freq[i] = 1;
    son[i] = static_cast<int>(i + T);
    prnt[i + T] = static_cast<int>(i);
  }
  i = 0;
  j = N_CHAR;
  while (j <= R) {
    freq[j] = freq[i] + freq[i + 1];
    son[j] = static_cast<int>(i);
    prnt[i] = prnt[i + 1] = static_cast<int>(j);
    i += 2;
    j++;
  }
  freq[T] = 0xFFFF;
  prnt[R] = 0;
}

// Halves every weight and builds the tree anew from the leaves.
void reconst() {
  unsigned i, j, k, f, l;
  j = 0;
  for (i = 0; i < T; i++) {
    if (static_cast<unsigned>(son[i]) >= T) {
      freq[j] = (freq[i] + 1) / 2;
      son[j] = son[i];
      j++;
    }
  }
  for (i = 0, j = N_CHAR; j < T; i += 2, j++) {
    k = i + 1;
    f = freq[j] = freq[i] + freq[k];
    for (k = j - 1; f < freq[k]; k--) {
    }
    k++;
    l = (j - k) * sizeof freq[0];
    std::memmove(&freq[k + 1], &freq[k], l);
    freq[k] = f;
    std::memmove(&son[k + 1], &son[k], l);
    son[k] = static_cast<int>(i);
  }
  for (i = 0; i < T; i++) {
    if ((k = son[i]) >= T) {
      prnt[k] = static_cast<int>(i);
    } else {
      prnt[k] = prnt[k + 1] = static_cast<int>(i);
    }
  }
}

// Counts one more of symbol c, moving nodes to keep the weights in order.
void update(unsigned c) {
  unsigned i, j, k, l;
  if (freq[R] == MAX_FREQ) reconst();
  c = prnt[c + T];
  do {
    k = ++freq[c];
    if (k > freq[l = c + 1]) {
      while (k > freq[++l]) {
      }
      l--;
      freq[c] = freq[l];
      freq[l] = k;
      i = son[c];
      prnt[i] = static_cast<int>(l);
      if (i < T) prnt[i + 1] = static_cast<int>(l);
      j = son[l];
      son[l] = static_cast<int>(i);
      prnt[j] = static_cast<int>(c);
      if (j < T) prnt[j + 1] = static_cast<int>(c);
      son[c] = static_cast<int>(j);
      c = l;
    }
  } while ((c = prnt[c]) != 0);
}

}  // namespace
