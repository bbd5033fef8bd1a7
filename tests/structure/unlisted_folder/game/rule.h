// A game header, for the folder-order check's fixture.
#pragma once

int ruleOf(int x);
