// The opening of the disk images that a folder's search meets among its files, told by their
// content: a FAT volume, or a disk with an MBR whose FAT partitions are each a folder, searched
// from its root by the image's directory search.
#pragma once

#include <memory>

#include "platform/dos/volume/dos_session.h"
#include "platform/dos/volume/met_image.h"

namespace pwk {

// Opens images met whose searches fail through, and open their files under, `session`.
std::unique_ptr<ImageOpener> met_image_opener(std::shared_ptr<DosSession> session);

}  // namespace pwk
