// Icon handles: an HICON is an IconGroup, the images of one icon group of the program's
// resources, decoded once and kept for the whole run.
#pragma once

#include <QIcon>
#include <QImage>
#include <vector>

#include "afx/afx.h"

struct IconGroup {
  UINT id;
  std::vector<QImage> images;  // as stored, largest first after loading
};

// The decoded icon group nID, or null when the program registered none (or it cannot be read).
HICON AfxLoadIconGroup(UINT nID);
const IconGroup* AfxIconGroupFromHandle(HICON hIcon);
// The image closest to size x size pixels (scaled if no image has that size); null image if none.
QImage AfxIconImage(HICON hIcon, int size);
QIcon AfxIconToQIcon(HICON hIcon);
