// A rule that takes its heading from the C library: the check must refuse it.
#include <cmath>

double headingX(double speed, double a) { return speed * std::cos(a); }
