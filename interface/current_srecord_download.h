#pragma once

#include "interface/srecord_download.h"

// The link's one download buffer and error flag, which the interface's record readers and writers
// share. The programmer's engine is handed it in its run and never reaches it here.
namespace vx {

SrecordDownload& srecord_download();
void reset_srecord_download();

}  // namespace vx
