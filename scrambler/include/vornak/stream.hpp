// The name that the piecewise Encoder and Decoder had in Vornak 1.0.0; new
// code includes vornak/piecewise.hpp.
#ifndef VORNAK_STREAM_HPP
#define VORNAK_STREAM_HPP

#include "vornak/piecewise.hpp"

#endif  // VORNAK_STREAM_HPP
