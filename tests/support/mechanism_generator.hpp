// Generated mechanisms of any size, for loading and checking at the scale of
// real ones and for runs of growing order.
//
// n species S0 .. S(n-1), m reactions (m >= n), each first order (Si = Sj)
// or bimolecular (Si + Sj = Sk + Sl); both keep the number of molecules, so
// runs stay bounded and the one conserved total is the sum of all species.
// Rate coefficients spread over six decades: stiff. The first n reactions
// name every species once, in order, so that the file order is S0 ...
//
// unused_initial_values adds that many #INITVALUES lines for names in no
// reaction, each of which the reader warns about: a file with very many
// warnings at its end.
#pragma once

#include <cstddef>
#include <string>

namespace support {

struct GeneratedSize {
  std::size_t species = 500;
  std::size_t reactions = 2000;
  unsigned seed = 1;
  std::size_t unused_initial_values = 0;
};

std::string generated_mechanism(const GeneratedSize& size);

}  // namespace support
