// SPDX-FileCopyrightText: 2027 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own rand(), srand(), random() and srandom(): glibc's
// sequence without glibc's lock (see fast_rand.cpp).  For one thread only.
#pragma once

namespace standin {

// The next number of the sequence rand() gives.
int draw();
// As srand(value).
void seed(unsigned value);

}  // namespace standin
