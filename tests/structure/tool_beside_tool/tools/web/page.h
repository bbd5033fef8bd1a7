// A header of one tool, for the folder-order check's fixture.
#pragma once

int pageSize();
