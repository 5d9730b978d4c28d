// The quoted-literal escaper of a pellam-gen built for the tests only: it
// throws std::length_error, as appending to a string beyond the largest size
// it can have would, so that pellam-gen's handler of exceptions other than
// running out of memory is reached. Linked in place of the real one.

#include <stdexcept>

#include "programs/pellam/quoted_literal.h"

namespace pellam {

void append_quoted_literal(probe::TextView /*utf8*/, probe::Text* /*out*/) {
  throw std::length_error("a literal longer than a string can be");
}

}  // namespace pellam
