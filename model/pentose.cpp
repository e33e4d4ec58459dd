// STUB: replaced by the pentose-phosphate label transfer.
#include "ldistr.h"
void Ldistr::ketosebins() {}
void Ldistr::pentosetransfer() {}
