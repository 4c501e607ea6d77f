// The opening of the disk images that a folder's search meets among its files, told by their
// content as a drive's image is: a FAT volume, a disk with an MBR whose FAT partitions are each
// a folder, a CD image (and the FAT partitions of a hybrid one), or the disk inside a container;
// each searched from its root by the image's directory search.
#pragma once

#include <memory>

#include "platform/dos/volume/dos_session.h"
#include "platform/dos/volume/met_image.h"

namespace pwk {

// Opens images met whose searches fail through, and open their files under, `session`; the disk
// inside a container through at most `container_handles` library handles. While more than
// `most_open` (at least one) are open, each holding a descriptor (a container counts as
// `most_open`, for the caches its readers keep), the files of the one being walked are not
// handed on to reading threads: the walk reads them, after it has taken back what it handed on
// before, so that the images of those are let go.
std::unique_ptr<ImageOpener> met_image_opener(std::shared_ptr<DosSession> session, int most_open,
                                              int container_handles);

}  // namespace pwk
