/*
 * Connects pins of the test filters directly, without a graph, and checks how a media type is
 * agreed on, which pairs are refused, and what each side is left with. Connect is called on the
 * output pin, which offers its types to the input until one is taken. After a refusal both pins
 * must be free again, and after a success both must hold the same type. The enumerators, pin
 * information and reconnection with another type are tested in the same way, through the pins' COM
 * interfaces.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace sfx_test {
namespace {

class PinConnect : public EngineTest {};

// The enumerator is walked one pin at a time; a pin with the wrong direction is released as the
// loop's pointer goes out of scope. The result is null when the filter has no pin in that
// direction.
ComPtr<IPin> FirstPin(IBaseFilter* f, PIN_DIRECTION dir) {
  ComPtr<IEnumPins> e;
  f->EnumPins(e.GetAddressOf());
  for (;;) {
    ComPtr<IPin> pin;
    if (e->Next(1, pin.GetAddressOf(), nullptr) != S_OK) return nullptr;
    PIN_DIRECTION d;
    pin->QueryDirection(&d);
    if (d == dir) return pin;
  }
}

// ConnectedTo fails on a free pin. On success it hands out a reference, which the local pointer
// releases.
bool Connected(IPin* pin) {
  ComPtr<IPin> peer;
  return SUCCEEDED(pin->ConnectedTo(peer.GetAddressOf()));
}

struct ConnectCase {
  const char* name;
  std::vector<CMediaType> sourceTypes;
  // An empty pattern leaves the renderer's default, which in these cases takes PCM and refuses the
  // coded type. A pattern with a null subtype takes any audio.
  TypePattern rendererAccepts;
  // With S_OK the connection goes through; any other value is the error the renderer gives after
  // the type has already been agreed on.
  HRESULT refuseConnect;
  bool passType;  // pass this type to Connect
  CMediaType type;
  HRESULT expected;
  // This is compared only after a successful connection, so the failing cases leave it GUID_NULL.
  GUID expectedSubtype;
};

void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.name; }

class ConnectTable : public EngineTest, public ::testing::WithParamInterface<ConnectCase> {};

// A GUID_NULL subtype stands for any subtype, and the missing format makes the type partial: it
// narrows the source's proposals and is not offered itself.
CMediaType Partial(GUID major, GUID sub) {
  CMediaType mt;
  mt.majortype = major;
  mt.subtype = sub;
  return mt;
}

TEST_P(ConnectTable, NegotiatesOrLeavesBothSidesUnconnected) {
  const ConnectCase& c = GetParam();
  auto src = MakeTestFilter<CTestSource>();
  auto ren = MakeTestFilter<CTestRenderer>();
  src->SetTypes(c.sourceTypes);
  ren->accept = c.rendererAccepts;
  ren->refuseConnect = c.refuseConnect;
  ComPtr<IPin> out = FirstPin(src.Get(), PINDIR_OUTPUT);
  ComPtr<IPin> in = FirstPin(ren.Get(), PINDIR_INPUT);
  const HRESULT hr = out->Connect(in.Get(), c.passType ? &c.type : nullptr);
  EXPECT_EQ(hr, c.expected);
  if (SUCCEEDED(hr)) {
    CMediaType a, b;
    ASSERT_EQ(out->ConnectionMediaType(&a), S_OK);
    ASSERT_EQ(in->ConnectionMediaType(&b), S_OK);
    EXPECT_TRUE(a.MatchesExactly(b));
    EXPECT_EQ(a.subtype, c.expectedSubtype);
    EXPECT_EQ(out->Connect(in.Get(), nullptr), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(out->Disconnect(), S_OK);
    // Disconnect frees only the pin it is called on, so both ends need a call. A second call on
    // the same pin finds nothing to do and returns S_FALSE.
    EXPECT_EQ(in->Disconnect(), S_OK);
    EXPECT_EQ(in->Disconnect(), S_FALSE);
  }
  // These checks run after success and failure alike. In the case where the renderer refuses late,
  // they show that neither end kept half a connection.
  EXPECT_FALSE(Connected(out.Get()));
  EXPECT_FALSE(Connected(in.Get()));
}

const CMediaType kPcm = PcmType();
const CMediaType kCoded = PcmType(kCodedSubtype);

// In SecondProposal the coded type is refused and the PCM type after it is taken.
// CompleteTypeRefused has the same renderer and a source that offers PCM, yet it fails, because a
// complete type rules out falling back to another one. PartialTypeFilters passes over the source's
// first proposal, PCM, since its subtype does not match.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectTable,
    ::testing::Values(
        ConnectCase{"OwnType", {kPcm}, {}, S_OK, false, {}, S_OK, MEDIASUBTYPE_PCM},
        ConnectCase{"SecondProposal", {kCoded, kPcm}, {}, S_OK, false, {}, S_OK, MEDIASUBTYPE_PCM},
        ConnectCase{"CompleteTypeOnlyThatOne",
                    {kPcm, kCoded},
                    {MEDIATYPE_Audio, GUID_NULL},
                    S_OK,
                    true,
                    kCoded,
                    S_OK,
                    kCodedSubtype},
        ConnectCase{"CompleteTypeRefused", {kPcm, kCoded}, {}, S_OK, true, kCoded, VFW_E_TYPE_NOT_ACCEPTED, GUID_NULL},
        ConnectCase{"PartialTypeFilters",
                    {kPcm, kCoded},
                    {MEDIATYPE_Audio, GUID_NULL},
                    S_OK,
                    true,
                    Partial(MEDIATYPE_Audio, kCodedSubtype),
                    S_OK,
                    kCodedSubtype},
        ConnectCase{"PartialTypeNoMatch",
                    {kPcm},
                    {},
                    S_OK,
                    true,
                    Partial(MEDIATYPE_Stream, GUID_NULL),
                    VFW_E_NO_ACCEPTABLE_TYPES,
                    GUID_NULL},
        ConnectCase{"NoCommonType", {kCoded}, {}, S_OK, false, {}, VFW_E_NO_ACCEPTABLE_TYPES, GUID_NULL},
        ConnectCase{"CompleteConnectRefusesWithItsReason",
                    {kPcm},
                    {},
                    SFX_E_NO_FMT_CHUNK,
                    false,
                    {},
                    SFX_E_NO_FMT_CHUNK,
                    GUID_NULL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PinConnect, DirectionsAndTransportsMustFit) {
  auto src = MakeTestFilter<CTestSource>();
  auto src2 = MakeTestFilter<CTestSource>();
  auto ren = MakeTestFilter<CTestRenderer>();
  auto file = MakeTestFilter<CTestFileSource>();
  auto parser = MakeTestFilter<CTestParser>();
  ComPtr<IPin> out = FirstPin(src.Get(), PINDIR_OUTPUT);
  ComPtr<IPin> out2 = FirstPin(src2.Get(), PINDIR_OUTPUT);
  ComPtr<IPin> in = FirstPin(ren.Get(), PINDIR_INPUT);
  ComPtr<IPin> pull = FirstPin(file.Get(), PINDIR_OUTPUT);
  ComPtr<IPin> parserIn = FirstPin(parser.Get(), PINDIR_INPUT);

  EXPECT_EQ(out->Connect(out2.Get(), nullptr), VFW_E_INVALID_DIRECTION);
  // Connecting is the output pin's job, so even a fitting pair is refused when the call is made on
  // the input.
  EXPECT_EQ(in->Connect(out.Get(), nullptr), VFW_E_INVALID_DIRECTION);
  EXPECT_EQ(out->Connect(parserIn.Get(), nullptr), VFW_E_NO_TRANSPORT);  // push into a pull input
  EXPECT_EQ(pull->Connect(in.Get(), nullptr), VFW_E_NO_TRANSPORT);       // pull into a push input
  EXPECT_FALSE(Connected(in.Get()));
  EXPECT_EQ(pull->Connect(parserIn.Get(), nullptr), S_OK);
  DisconnectBoth(pull.Get());
}

TEST_F(PinConnect, NoConnectionChangesWhileRunning) {
  auto src = MakeTestFilter<CTestSource>();
  auto ren = MakeTestFilter<CTestRenderer>();
  src->SetSamples(0, 16);
  ComPtr<IPin> out = FirstPin(src.Get(), PINDIR_OUTPUT);
  ComPtr<IPin> in = FirstPin(ren.Get(), PINDIR_INPUT);
  // Only the renderer is paused and the source stays stopped, so the refusal has to come from the
  // state of the other side.
  ASSERT_EQ(ren->Pause(), S_OK);
  EXPECT_EQ(out->Connect(in.Get(), nullptr), VFW_E_NOT_STOPPED);
  ASSERT_EQ(ren->Stop(), S_OK);
}

TEST_F(PinConnect, PinInfoIdAndEnumerators) {
  auto t = MakeTestFilter<CTestTransform>();
  ComPtr<IEnumPins> e;
  ASSERT_EQ(t->EnumPins(e.GetAddressOf()), S_OK);
  IPin* pins[3] = {};
  ULONG fetched = 0;
  // Asking for three pins where the filter has two gives S_FALSE, the number fetched, and a third
  // slot left null.
  EXPECT_EQ(e->Next(3, pins, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  // Next already added a reference for each pin, so the pointers adopt them without adding
  // another.
  ComPtr<IPin> in = ComPtr<IPin>::Adopt(pins[0]);
  ComPtr<IPin> out = ComPtr<IPin>::Adopt(pins[1]);
  PIN_INFO info{};
  ASSERT_EQ(out->QueryPinInfo(&info), S_OK);
  EXPECT_TRUE(IsSameObject(info.pFilter, t.Get()));
  EXPECT_EQ(info.dir, PINDIR_OUTPUT);
  EXPECT_EQ(std::u16string(info.achName), u"Out");
  // QueryPinInfo adds a reference to the filter it returns, and the caller has to release it.
  info.pFilter->Release();
  LPWSTR id = nullptr;
  ASSERT_EQ(in->QueryId(&id), S_OK);
  EXPECT_EQ(std::u16string(id), u"In");
  CoTaskMemFree(id);
  ComPtr<IPin> found;
  EXPECT_EQ(t->FindPin(u"Out", found.GetAddressOf()), S_OK);
  EXPECT_EQ(found.Get(), out.Get());
  ComPtr<IPin> missing;
  EXPECT_EQ(t->FindPin(u"Nope", missing.GetAddressOf()), VFW_E_NOT_FOUND);

  ComPtr<IEnumPins> clone;
  ASSERT_EQ(e->Reset(), S_OK);
  ASSERT_EQ(e->Skip(1), S_OK);
  // A clone takes over the position as well: after Reset and Skip(1) its next pin is the second
  // one, the output. Its own Next does not move the original, which has one pin left, so skipping
  // five returns S_FALSE.
  ASSERT_EQ(e->Clone(clone.GetAddressOf()), S_OK);
  ComPtr<IPin> second;
  ASSERT_EQ(clone->Next(1, second.GetAddressOf(), nullptr), S_OK);
  EXPECT_EQ(second.Get(), out.Get());
  EXPECT_EQ(e->Skip(5), S_FALSE);

  // The output proposes nothing until its input is connected; then the input's type.
  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(out->EnumMediaTypes(types.GetAddressOf()), S_OK);
  AM_MEDIA_TYPE* mt = nullptr;
  EXPECT_EQ(types->Next(1, &mt, nullptr), S_FALSE);
  auto src = MakeTestFilter<CTestSource>();
  ComPtr<IPin> srcOut = FirstPin(src.Get(), PINDIR_OUTPUT);
  ASSERT_EQ(srcOut->Connect(in.Get(), nullptr), S_OK);
  // The first enumerator is dropped before the pointer is filled again, and the new one is
  // requested after the connection so that it shows the input's type.
  types = nullptr;
  ASSERT_EQ(out->EnumMediaTypes(types.GetAddressOf()), S_OK);
  ASSERT_EQ(types->Next(1, &mt, nullptr), S_OK);
  EXPECT_EQ(mt->subtype, MEDIASUBTYPE_PCM);
  DeleteMediaType(mt);
  DisconnectBoth(srcOut.Get());
}

struct ReconnectCase {
  const char* name;
  TypePattern downstreamAccepts;
  HRESULT expected;
  GUID subtypeAfter;
};

void PrintTo(const ReconnectCase& c, std::ostream* os) { *os << c.name; }

class Reconnect : public EngineTest, public ::testing::WithParamInterface<ReconnectCase> {};

TEST_P(Reconnect, AsksThePeerFirst) {
  const ReconnectCase& c = GetParam();
  auto src = MakeTestFilter<CTestSource>();
  auto ren = MakeTestFilter<CTestRenderer>();
  // PCM is proposed first, so both cases start out connected with PCM, even where the renderer
  // would take the coded type as well.
  src->SetTypes({PcmType(), PcmType(kCodedSubtype)});
  ren->accept = c.downstreamAccepts;
  ComPtr<IPin> out = FirstPin(src.Get(), PINDIR_OUTPUT);
  ComPtr<IPin> in = FirstPin(ren.Get(), PINDIR_INPUT);
  ASSERT_EQ(out->Connect(in.Get(), nullptr), S_OK);
  // The new type is put to the renderer before the connection is changed. A refusal must leave the
  // old PCM connection standing, not a pair of free pins.
  EXPECT_EQ(src->Output().ReconnectWithType(PcmType(kCodedSubtype)), c.expected);
  CMediaType now;
  ASSERT_EQ(in->ConnectionMediaType(&now), S_OK);  // connected either way
  EXPECT_EQ(now.subtype, c.subtypeAfter);
  // Both ends must agree on the type afterwards, whether it changed or not.
  EXPECT_EQ(src->Output().CurrentMediaType().subtype, c.subtypeAfter);
  DisconnectBoth(out.Get());
}

INSTANTIATE_TEST_SUITE_P(Cases, Reconnect,
                         ::testing::Values(ReconnectCase{"Accepted", {MEDIATYPE_Audio, GUID_NULL}, S_OK, kCodedSubtype},
                                           ReconnectCase{"Refused",
                                                         {MEDIATYPE_Audio, MEDIASUBTYPE_PCM},
                                                         VFW_E_TYPE_NOT_ACCEPTED,
                                                         MEDIASUBTYPE_PCM}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sfx_test
