// A tool in a folder the order does not name: the check refuses it, so that
// no new folder escapes the order.
#include "game/rule.h"

int main() { return ruleOf(0); }
