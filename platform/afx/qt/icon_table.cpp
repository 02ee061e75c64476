/*
 * Decodes the program's registered icons on first use and serves them by handle. A handle is the
 * address of a group owned by the cache, so the lookups below cast it back and read the images
 * without taking the lock. Loading is the only step that changes the cache, and it never removes
 * or replaces a group.
 */
#include "qt/icon_table.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPixmap>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "afx/win/afxtest.h"

namespace {

struct IconCache {
  std::mutex lock;
  std::map<UINT, std::unique_ptr<IconGroup>> groups;
};

IconCache& Cache() {
  static IconCache cache;
  return cache;
}

// Returns null unless at least one image decodes, so a cached group is never empty. The byte array
// wraps the caller's bytes without copying, so they must stay valid during the call.
std::unique_ptr<IconGroup> Decode(UINT nID, const unsigned char* bytes, std::size_t size) {
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  auto group = std::make_unique<IconGroup>();
  group->id = nID;
  const int count = reader.imageCount();
  for (int i = 0; i < count; ++i) {
    if (!reader.jumpToImage(i)) break;
    QImage image = reader.read();
    if (!image.isNull()) group->images.push_back(image.convertToFormat(QImage::Format_ARGB32));
  }
  if (group->images.empty()) return nullptr;
  // The stable sort keeps images of equal width in their stored order.
  std::stable_sort(group->images.begin(), group->images.end(),
                   [](const QImage& a, const QImage& b) { return a.width() > b.width(); });
  return group;
}

}  // namespace

HICON AfxLoadIconGroup(UINT nID) {
  // Held across search, decoding and insertion, so concurrent first loads of one ID share a single
  // group. Failures aren't cached; a later call tries again.
  std::lock_guard guard(Cache().lock);
  auto it = Cache().groups.find(nID);
  if (it == Cache().groups.end()) {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    if (!AfxFindIcon(nID, &bytes, &size)) return nullptr;
    std::unique_ptr<IconGroup> group = Decode(nID, bytes, size);
    if (!group) return nullptr;
    it = Cache().groups.emplace(nID, std::move(group)).first;
  }
  return reinterpret_cast<HICON>(it->second.get());
}

const IconGroup* AfxIconGroupFromHandle(HICON hIcon) { return reinterpret_cast<const IconGroup*>(hIcon); }

QImage AfxIconImage(HICON hIcon, int size) {
  const IconGroup* group = AfxIconGroupFromHandle(hIcon);
  if (group == nullptr || group->images.empty()) return QImage();
  // The strict comparison lets the earlier, larger image win a tie: for size 24 with widths 48, 32
  // and 16, 32 is chosen and scaled down.
  const QImage* best = &group->images.front();
  for (const QImage& image : group->images)
    if (std::abs(image.width() - size) < std::abs(best->width() - size)) best = &image;
  if (best->width() == size && best->height() == size) return *best;
  return best->scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A null handle gives an empty QIcon.
QIcon AfxIconToQIcon(HICON hIcon) {
  QIcon icon;
  if (const IconGroup* group = AfxIconGroupFromHandle(hIcon))
    for (const QImage& image : group->images) icon.addPixmap(QPixmap::fromImage(image));
  return icon;
}

// Tests for an exact stored size, without scaling.
bool AfxIconHasImage(HICON hIcon, int nSize) {
  const IconGroup* group = AfxIconGroupFromHandle(hIcon);
  if (group == nullptr) return false;
  return std::any_of(group->images.begin(), group->images.end(),
                     [nSize](const QImage& i) { return i.width() == nSize && i.height() == nSize; });
}
