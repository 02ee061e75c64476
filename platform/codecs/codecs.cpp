/*
 * Registers the catalogue's codecs by position: one factory per index is generated at compile
 * time, and table entry i is registered with factory i, whose filter is built from that same
 * entry.
 */
#include "codecs/codecs.h"

#include <array>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "codecs/codec_filter.h"
#include "codecs/codec_table.h"
#include "dshow/strmif.h"

namespace {

// A filter class per codec, so that each has a factory of its own.
template <std::size_t I>
class CCodecFilterAt final : public CCodecFilter {
 public:
  CCodecFilterAt() : CCodecFilter(CodecTable()[I]) {}
};

template <std::size_t I>
HRESULT CreateCodec(REFIID iid, void** ppv) {
  return CreateComInstance<CCodecFilterAt<I>>(iid, ppv);
}

// Has to equal the catalogue's length, 13 codecs plus the two "all cores" twins: with a smaller
// count the loop below would leave the last codecs unregistered.
constexpr std::size_t kCodecCount = 15;

// The pack expands in ascending order, so slot 3 holds CreateCodec<3>, whose filter reads
// CodecTable()[3].
template <std::size_t... I>
constexpr std::array<ClassFactoryFn, sizeof...(I)> Factories(std::index_sequence<I...>) {
  return {&CreateCodec<I>...};
}
constexpr std::array<ClassFactoryFn, kCodecCount> kFactories = Factories(std::make_index_sequence<kCodecCount>());

// A codec is installed when this libavcodec has every encoder it needs.
bool Installed(const CodecDescriptor& codec) {
  // Null slots are passed over; one missing encoder of two rules the codec out.
  for (const char* encoder : codec.encoders)
    if (encoder != nullptr && avcodec_find_encoder_by_name(encoder) == nullptr) return false;
  return true;
}

}  // namespace

void RegisterInstalledCodecs(ClassRegistry& registry) {
  const auto table = CodecTable();
  for (std::size_t i = 0; i < table.size() && i < kFactories.size(); ++i) {
    const CodecDescriptor& codec = table[i];
    // A skipped codec still uses up its index, so later entries keep their own factories.
    if (!Installed(codec)) continue;
    registry.RegisterClass(codec.clsid, kFactories[i]);
    registry.AddCategoryMember(CLSID_AudioCompressorCategory, {codec.clsid, std::u16string(codec.friendlyName), true});
  }
}
