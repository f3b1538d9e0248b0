// Whether this build fuses a multiply and an add into one rounding.
//
// The program's formulas multiply floats in double, where a product of two
// floats is exact, and round once to float; a fused multiply-add changes the
// double result in its last bit at most, which flips the stored float only
// in the rare case that it lies at a rounding boundary. So a build that
// contracts may well trace the same bits for hundreds of steps and still be
// wrong on another input. The probe makes contraction visible every time.
#pragma once

namespace trace {

// a*b - (a*b as rounded and stored): 0 when the product is rounded before
// the subtraction, the product's rounding error when the two are fused.
double contraction_residue(double a, double b);

}  // namespace trace
