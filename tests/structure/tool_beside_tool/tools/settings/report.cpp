// One tool reaching into another on its line of the order: the check refuses it.
#include "tools/web/page.h"

int reportSize() { return pageSize(); }
