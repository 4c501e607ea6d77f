// The opening of the disk images that a folder's search meets among its files, told by their
// content: a FAT volume, or a disk with an MBR whose FAT partitions are each a folder, searched
// from its root by the image's directory search.
#pragma once

#include <memory>

#include "platform/dos/volume/dos_session.h"
#include "platform/dos/volume/met_image.h"

namespace pwk {

// Opens images met whose searches fail through, and open their files under, `session`. While
// more than `most_open` (at least one) are open, each holding a descriptor, the files of the
// one being walked are not handed on to reading threads: the walk reads them, after it has taken
// back what it handed on before, so that the images of those are let go.
std::unique_ptr<ImageOpener> met_image_opener(std::shared_ptr<DosSession> session, int most_open);

}  // namespace pwk
