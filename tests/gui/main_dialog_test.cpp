// The main dialog driven by its controls: its initial state, the two lists, the labels, the
// selection rules, the Encode command's checks and what it hands to the job, the browse
// commands and the ways the dialog ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "dialog_harness.h"
#include "fake_codecs.h"
#include "res/resource.h"

namespace {

// Drives CMainDialog through its controls, with fake codecs, message boxes and file dialogs around
// it. A test adds codecs, installs them, and then has RunMain run a body of clicks and keys inside
// the modal loop. Installation comes before the dialog opens, since the catalogue is read from the
// fakes; file answers and the job's script must be in place before the click that uses them.
// Controls are checked inside the body, while the window exists, and the recorded boxes, requests
// and job details mostly after it.
constexpr const char* kCodecMessage = "You MUST select a codec...";
constexpr const char* kFormatMessage = "You MUST select a format...";

// Runs the dialog as the application runs it: as the thread's main window.
INT_PTR RunMain(CTestMainDialog& dlg, const std::function<void()>& body) {
  AfxGetThread()->m_pMainWnd = &dlg;
  const INT_PTR result = RunModal(dlg, body);
  // The dialog is a local of the calling test, so the thread must not keep its address. A failed
  // ASSERT in the body returns only from the lambda, so this line still runs.
  AfxGetThread()->m_pMainWnd = nullptr;
  return result;
}

// Holds the fakes that the dialog meets. GoogleTest builds a new fixture for each test, so the
// recorded boxes, requests and jobs start empty. The recorder and the script also answer what they
// record, so no test waits for a user.
class MainDialogTest : public ::testing::Test {
 protected:
  // Three codecs with distinct format rates, so that the job's format is known by its rate.
  void AddThreeCodecs() {
    // Within one codec the sample rates differ, which lets JobFormatRate tell its formats apart.
    // 44100 opens both PCM and IMA ADPCM, so a test that expects it has to check JobCodec too.
    codecs.Add("PCM", {Format(2, 44100, 176400), Format(1, 22050, 44100)});
    codecs.Add("IMA ADPCM", {Format(2, 44100, 44359), Format(1, 11025, 5589), Format(2, 8000, 8112)});
    codecs.Add("MP3", {Format(2, 48000, 16000), Format(2, 32000, 12000)});
  }
  // Comparing the whole list checks the wording and also that no further box appeared.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : boxes.boxes) texts.push_back(b.text);
    return texts;
  }

  FakeCodecs codecs;
  MessageBoxRecorder boxes;
  FileDialogScript files;
};

TEST_F(MainDialogTest, OpensWithItsCaptionEmptyPathsAndTheFocusOnTheSourcePath) {
  AddThreeCodecs();
  codecs.Install();
  CTestMainDialog dlg;
  RunMain(dlg, [&] {
    QWidget* window = DialogWidget(dlg);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), "Sonafex");
    EXPECT_EQ(ControlText(dlg, IDC_SOURCE_PATH), "");
    EXPECT_EQ(ControlText(dlg, IDC_DEST_PATH), "");
    EXPECT_EQ(dlg.Source(), "");
    EXPECT_EQ(dlg.Dest(), "");
    // The window's own focusWidget is asked rather than the application's, so the answer does not
    // depend on the window being active.
    EXPECT_EQ(window->focusWidget(), Control(dlg, IDC_SOURCE_PATH));
    EXPECT_TRUE(ListItems(dlg, IDC_FORMAT_LIST).empty());
    EXPECT_EQ(ListSelection(dlg, IDC_CODEC_LIST), -1);
    EXPECT_EQ(ControlText(dlg, IDC_SOURCE_BROWSE), "...");
    EXPECT_EQ(ControlText(dlg, IDC_DEST_BROWSE), "...");
    // The ampersand marks the keyboard mnemonic and is part of the text that the button returns.
    EXPECT_EQ(ControlText(dlg, IDC_ENCODE), "&Encode");
    EXPECT_EQ(ControlText(dlg, IDOK), "&Fermer");
    // No button is the default one.
    for (QPushButton* button : window->findChildren<QPushButton*>()) EXPECT_FALSE(button->isDefault());
  });
}

TEST_F(MainDialogTest, TabWalksTheControlsInTemplateOrder) {
  codecs.Install();
  CTestMainDialog dlg;
  RunMain(dlg, [&] {
    QWidget* window = DialogWidget(dlg);
    // The focus starts on the source path, so the first Tab lands on its browse button and the
    // eighth wraps round to the source path. The empty catalogue does not take the lists out of
    // the chain.
    const int order[] = {IDC_SOURCE_BROWSE, IDC_DEST_PATH, IDC_DEST_BROWSE, IDC_CODEC_LIST, IDC_FORMAT_LIST,
                         IDC_ENCODE,        IDOK,          IDC_SOURCE_PATH};
    for (int id : order) {
      PressKey(window->focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(window->focusWidget(), Control(dlg, id)) << "expected control " << id;
    }
  });
}

struct CodecListCase {
  const char* name;
  std::vector<std::string> codecs;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const CodecListCase& c, std::ostream* os) { *os << c.name; }

// MainDialogTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CodecListTest : public MainDialogTest, public ::testing::WithParamInterface<CodecListCase> {};

// Sorting or merging names would break the rule that a row's number is the codec's catalogue
// index, which EncodePassesTheListPositionsAsCatalogueIndices relies on.
TEST_P(CodecListTest, ListsTheCatalogueNamesInCatalogueOrder) {
  for (const std::string& name : GetParam().codecs) codecs.Add(name, {Format(2, 44100, 176400)});
  codecs.Install();
  CTestMainDialog dlg;
  RunMain(dlg, [&] {
    EXPECT_EQ(ListItems(dlg, IDC_CODEC_LIST), GetParam().codecs);
    EXPECT_EQ(ListSelection(dlg, IDC_CODEC_LIST), -1);
  });
}

INSTANTIATE_TEST_SUITE_P(Catalogues, CodecListTest,
                         ::testing::Values(CodecListCase{"Empty", {}}, CodecListCase{"One", {"PCM"}},
                                           CodecListCase{"NotAlphabetical", {"Zeta", "Alpha", "Mu"}},
                                           CodecListCase{"DuplicatesKept", {"MP3", "PCM", "MP3", "MP3"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainDialogTest, LabelsEachFormatFromItsChannelsRateAndByteRate) {
  // The channel counts go beyond 1 and 2: 6 is expected to read as Stereo and 0 as Mono.
  codecs.Add("Many", {Format(2, 44100, 16000), Format(1, 22050, 2000), Format(6, 48000, 24000), Format(0, 8000, 1499),
                      Format(1, 11025, 999), Format(2, 999, 124),
                      Format(2, 44100, 536870913)});  // the byte rate times 8 wraps in 32 bits
  codecs.Install();
  CTestMainDialog dlg;
  RunMain(dlg, [&] {
    ClickListItem(dlg, IDC_CODEC_LIST, 0);
    // Divisions by 1000 drop the fraction: 22050 Hz gives 22 kHz, 1499 bytes per second are 11992
    // bits and give 11 kbps, and 999 Hz gives 0 kHz. In the last format 536870913 times 8 is
    // 4294967304, which wraps to 8 in 32 bits and so gives 0 kbps.
    const std::vector<std::string> expected = {
        "Stereo - 44 kHz - 128 kbps", "Mono - 22 kHz - 16 kbps", "Stereo - 48 kHz - 192 kbps", "Mono - 8 kHz - 11 kbps",
        "Mono - 11 kHz - 7 kbps",     "Stereo - 0 kHz - 0 kbps", "Stereo - 44 kHz - 0 kbps"};
    EXPECT_EQ(ListItems(dlg, IDC_FORMAT_LIST), expected);
    EXPECT_EQ(ListSelection(dlg, IDC_FORMAT_LIST), -1);
  });
}

TEST_F(MainDialogTest, ACodecWithoutFormatsLeavesTheFormatListEmpty) {
  codecs.Add("PCM", {Format(2, 44100, 176400)});
  codecs.Add("Broken", {});
  codecs.Install();
  CTestMainDialog dlg;
  RunMain(dlg, [&] {
    // The list is filled by a working codec first, so that finding it empty later shows it was
    // cleared and not merely never filled.
    ClickListItem(dlg, IDC_CODEC_LIST, 0);
    EXPECT_EQ(ListItems(dlg, IDC_FORMAT_LIST).size(), 1u);
    ClickListItem(dlg, IDC_CODEC_LIST, 1);
    EXPECT_TRUE(ListItems(dlg, IDC_FORMAT_LIST).empty());
    ClickButton(dlg, IDC_ENCODE);
  });
  // An empty format list can hold no selection, so Encode ends at the format check, and no job
  // builds a graph.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kFormatMessage});
  EXPECT_EQ(codecs.Jobs(), 0);
}

TEST_F(MainDialogTest, AnotherCodecRefillsTheFormatListWithNoFormatSelected) {
  AddThreeCodecs();
  codecs.Install();
  CTestMainDialog dlg;
  RunMain(dlg, [&] {
    ClickListItem(dlg, IDC_CODEC_LIST, 0);
    // Row 1 exists in MP3's list as well, so a selection carried over from PCM would show up below
    // as 1 instead of -1.
    ClickListItem(dlg, IDC_FORMAT_LIST, 1);
    EXPECT_EQ(ListSelection(dlg, IDC_FORMAT_LIST), 1);
    ClickListItem(dlg, IDC_CODEC_LIST, 2);
    // The bit rates follow from MP3's byte rates: 16000 times 8 is 128 kbps and 12000 times 8 is
    // 96 kbps.
    EXPECT_EQ(ListItems(dlg, IDC_FORMAT_LIST),
              (std::vector<std::string>{"Stereo - 48 kHz - 128 kbps", "Stereo - 32 kHz - 96 kbps"}));
    EXPECT_EQ(ListSelection(dlg, IDC_FORMAT_LIST), -1);
    // Encode confirms from the dialog's side that the earlier format choice is gone.
    ClickButton(dlg, IDC_ENCODE);
  });
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kFormatMessage});
  EXPECT_EQ(codecs.Jobs(), 0);
}

TEST_F(MainDialogTest, ClickingTheSelectedCodecAgainRebuildsTheFormatList) {
  AddThreeCodecs();
  codecs.Install();
  CTestMainDialog dlg;
  RunMain(dlg, [&] {
    ClickListItem(dlg, IDC_CODEC_LIST, 1);
    ClickListItem(dlg, IDC_FORMAT_LIST, 2);
    // The rebuilt list has the same labels, so only the identity of an item can reveal the
    // rebuild. The pointer is kept for that comparison alone; the old item must not be read
    // through it after the second click.
    QListWidgetItem* before = ListControl(dlg, IDC_FORMAT_LIST)->item(0);
    ClickListItem(dlg, IDC_CODEC_LIST, 1);
    EXPECT_EQ(ListSelection(dlg, IDC_CODEC_LIST), 1);
    EXPECT_EQ(ListItems(dlg, IDC_FORMAT_LIST).size(), 3u);
    EXPECT_EQ(ListSelection(dlg, IDC_FORMAT_LIST), -1);
    EXPECT_NE(ListControl(dlg, IDC_FORMAT_LIST)->item(0), before) << "the list was not rebuilt";
  });
}

// Both selections are missing here, yet one box appears: the codec is checked first and its
// failure ends the command.
TEST_F(MainDialogTest, EncodeWithNothingSelectedShowsOnlyTheCodecMessage) {
  AddThreeCodecs();
  codecs.Install();
  CTestMainDialog dlg;
  RunMain(dlg, [&] { ClickButton(dlg, IDC_ENCODE); });
  // This has to be an ASSERT, because the next line indexes the first box.
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{kCodecMessage});
  EXPECT_EQ(boxes.boxes[0].type, MB_OK);
  EXPECT_EQ(codecs.Jobs(), 0);
}

// With no rows there is nothing to select, so an empty catalogue ends in the same message as a
// forgotten selection.
TEST_F(MainDialogTest, EncodeWithAnEmptyCatalogueStopsAtTheCodecMessage) {
  codecs.Install();
  CTestMainDialog dlg;
  RunMain(dlg, [&] { ClickButton(dlg, IDC_ENCODE); });
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kCodecMessage});
}

TEST_F(MainDialogTest, EncodeWithACodecButNoFormatShowsTheFormatMessage) {
  AddThreeCodecs();
  codecs.Install();
  CTestMainDialog dlg;
  RunMain(dlg, [&] {
    ClickListItem(dlg, IDC_CODEC_LIST, 1);
    ClickButton(dlg, IDC_ENCODE);
  });
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{kFormatMessage});
  EXPECT_EQ(boxes.boxes[0].type, MB_OK);
  EXPECT_EQ(codecs.Jobs(), 0);
}

TEST_F(MainDialogTest, EncodePassesTheListPositionsAsCatalogueIndices) {
  AddThreeCodecs();
  codecs.Install();
  // The script must be set before the click, because the job runs to its end inside ClickButton.
  codecs.ScriptCompletingJob();
  CTestMainDialog dlg;
  RunMain(dlg, [&] {
    // The two rows differ so that swapped indices would be noticed: codec 1 with format 2 would be
    // IMA ADPCM at 8000 Hz, not MP3 at 32000 Hz.
    ClickListItem(dlg, IDC_CODEC_LIST, 2);
    ClickListItem(dlg, IDC_FORMAT_LIST, 1);
    ClickButton(dlg, IDC_ENCODE);
  });
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(codecs.Jobs(), 1);
  // The catalogue binds each codec once, so the codec with a second bind is the one the job used.
  EXPECT_EQ(codecs.JobCodec(), 2);
  EXPECT_EQ(codecs.JobFormatRate(), 32000u);  // MP3's second format
}

// Text typed into the path boxes reaches the job even when no browse command ran since.
TEST_F(MainDialogTest, EncodeTakesThePathsTheBoxesShow) {
  AddThreeCodecs();
  codecs.Install();
  codecs.ScriptCompletingJob();
  CTestMainDialog dlg;
  RunMain(dlg, [&] {
    TypeInto(dlg, IDC_SOURCE_PATH, "typed-source.wav");
    TypeInto(dlg, IDC_DEST_PATH, "typed-dest.wav");
    ClickListItem(dlg, IDC_CODEC_LIST, 1);
    ClickListItem(dlg, IDC_FORMAT_LIST, 0);
    ClickButton(dlg, IDC_ENCODE);
    // The fields are read right after Encode, while the dialog is open, so the exchange seen here
    // is the command's own and not one made on closing.
    EXPECT_EQ(dlg.Source(), "typed-source.wav");
    EXPECT_EQ(dlg.Dest(), "typed-dest.wav");
  });
  EXPECT_EQ(codecs.JobSource(), "typed-source.wav");
  EXPECT_EQ(codecs.JobDest(), "typed-dest.wav");
  EXPECT_EQ(codecs.JobCodec(), 1);
  EXPECT_EQ(codecs.JobFormatRate(), 44100u);
}

TEST_F(MainDialogTest, EncodeTakesATypedSourceWithABrowsedDestination) {
  AddThreeCodecs();
  codecs.Install();
  codecs.ScriptCompletingJob();
  // The destination comes from this answer while the source is only typed, so the job's two paths
  // arrive by different ways.
  files.Answer("/chosen/out.wav");
  CTestMainDialog dlg;
  RunMain(dlg, [&] {
    TypeInto(dlg, IDC_SOURCE_PATH, "/typed/in.wav");
    ClickButton(dlg, IDC_DEST_BROWSE);
    // The browse command writes the fields back into both boxes. The typed source survives because
    // the boxes were read into the fields beforehand.
    EXPECT_EQ(ControlText(dlg, IDC_SOURCE_PATH), "/typed/in.wav");
    EXPECT_EQ(ControlText(dlg, IDC_DEST_PATH), "/chosen/out.wav");
    ClickListItem(dlg, IDC_CODEC_LIST, 0);
    ClickListItem(dlg, IDC_FORMAT_LIST, 1);
    ClickButton(dlg, IDC_ENCODE);
  });
  EXPECT_EQ(codecs.JobSource(), "/typed/in.wav");
  EXPECT_EQ(codecs.JobDest(), "/chosen/out.wav");
}

TEST_F(MainDialogTest, AFinishedJobLeavesCompleteInTheCaptionAndTheNextRunsFromTheSameState) {
  AddThreeCodecs();
  codecs.Install();
  CTestMainDialog dlg;
  RunMain(dlg, [&] {
    TypeInto(dlg, IDC_SOURCE_PATH, "/in/a.wav");
    TypeInto(dlg, IDC_DEST_PATH, "/out/b.wav");
    ClickListItem(dlg, IDC_CODEC_LIST, 0);
    ClickListItem(dlg, IDC_FORMAT_LIST, 0);
    // A script serves one job, so it is set again before the second click.
    codecs.ScriptCompletingJob();
    ClickButton(dlg, IDC_ENCODE);
    EXPECT_EQ(DialogWidget(dlg)->windowTitle().toStdString(), "Complete");
    // The selections outlast the job, which is why the second Encode needs no new clicks in the
    // lists.
    EXPECT_EQ(ListSelection(dlg, IDC_CODEC_LIST), 0);
    EXPECT_EQ(ListSelection(dlg, IDC_FORMAT_LIST), 0);
    codecs.ScriptCompletingJob();
    ClickButton(dlg, IDC_ENCODE);
    // The caption already said this after the first job, so it cannot prove a second run; the job
    // count of 2 below does.
    EXPECT_EQ(DialogWidget(dlg)->windowTitle().toStdString(), "Complete");
  });
  EXPECT_EQ(codecs.Jobs(), 2);
  EXPECT_EQ(codecs.JobDest(), "/out/b.wav");
  ASSERT_FALSE(dlg.titles.empty());
  EXPECT_EQ(dlg.titles.back(), "Complete");
}

TEST_F(MainDialogTest, TheSourceDialogOpensWithNoNameAndTheWavFilter) {
  codecs.Install();
  files.Answer("/music/take1.wav");
  CTestMainDialog dlg;
  RunMain(dlg, [&] {
    ClickButton(dlg, IDC_SOURCE_BROWSE);
    EXPECT_EQ(ControlText(dlg, IDC_SOURCE_PATH), "/music/take1.wav");
    // The chosen name must reach the field as well as the box.
    EXPECT_EQ(dlg.Source(), "/music/take1.wav");
  });
  ASSERT_EQ(files.requests.size(), 1u);
  const AfxFileDialogRequest& r = files.requests[0];
  EXPECT_TRUE(r.bOpenFileDialog);
  // With no default extension, a source name is left as it was given, unlike the destination's,
  // which gains "mp3".
  EXPECT_EQ(r.strDefExt, "");
  EXPECT_EQ(r.strFileName, "");
  EXPECT_EQ(r.dwFlags, 0u);
  // The two filters of old, WAV first and in effect, and between them the audio files that a
  // conversion reads.
  ASSERT_EQ(r.filters.size(), 3u);
  EXPECT_EQ(r.filters[0].first, "WAV File");
  EXPECT_EQ(r.filters[0].second, "*.wav");
  EXPECT_EQ(r.filters[1].first, "Audio files");
  // Those 25 characters are the first four patterns with their semicolons, so their order is
  // fixed. The loop below asks only that the other patterns occur somewhere.
  EXPECT_EQ(r.filters[1].second.Left(25), "*.wav;*.flac;*.mp3;*.mp2;");
  for (const char* ext : {"*.ogg", "*.opus", "*.aiff", "*.caf", "*.w64", "*.au", "*.m4a", "*.wv", "*.mka"})
    EXPECT_NE(r.filters[1].second.Find(ext), -1) << ext;
  EXPECT_EQ(r.filters[2].first, "All");
  EXPECT_EQ(r.filters[2].second, "*.*");
  EXPECT_EQ(r.nSelectedFilter, 0);
  // The request names the main dialog as the parent of the file dialog.
  EXPECT_EQ(r.pParentWnd, &dlg);
}

TEST_F(MainDialogTest, TheDestinationDialogOpensOnNewfileWithTheMp3Filter) {
  codecs.Install();
  files.Answer("/music/out");  // typed without an extension: the dialog adds "mp3"
  CTestMainDialog dlg;
  RunMain(dlg, [&] {
    ClickButton(dlg, IDC_DEST_BROWSE);
    EXPECT_EQ(ControlText(dlg, IDC_DEST_PATH), "/music/out.mp3");
  });
  ASSERT_EQ(files.requests.size(), 1u);
  const AfxFileDialogRequest& r = files.requests[0];
  EXPECT_FALSE(r.bOpenFileDialog);
  // This extension is what turned the answer "/music/out" into "/music/out.mp3".
  EXPECT_EQ(r.strDefExt, "mp3");
  EXPECT_EQ(r.strFileName, "newfile");
  EXPECT_EQ(r.dwFlags, 0u);  // no overwrite prompt
  ASSERT_EQ(r.filters.size(), 3u);
  EXPECT_EQ(r.filters[0].first, "MP3 File");
  EXPECT_EQ(r.filters[0].second, "*.mp3");
  EXPECT_EQ(r.filters[1].first, "WAV File");
  EXPECT_EQ(r.filters[1].second, "*.wav");
  EXPECT_EQ(r.filters[2].first, "All");
  EXPECT_EQ(r.filters[2].second, "*.*");
  EXPECT_EQ(r.nSelectedFilter, 0);
  // The field holds the completed name, so a job would write to the same file that the box shows.
  EXPECT_EQ(dlg.Dest(), "/music/out.mp3");
}

TEST_F(MainDialogTest, ACancelledBrowseKeepsTheBoxesAndTakesTheirTextsIntoTheFields) {
  codecs.Install();
  files.Answer("");  // cancel
  files.Answer("");
  CTestMainDialog dlg;
  RunMain(dlg, [&] {
    TypeInto(dlg, IDC_SOURCE_PATH, "first.wav");
    TypeInto(dlg, IDC_DEST_PATH, "second.mp3");
    ClickButton(dlg, IDC_SOURCE_BROWSE);
    EXPECT_EQ(ControlText(dlg, IDC_SOURCE_PATH), "first.wav");
    EXPECT_EQ(ControlText(dlg, IDC_DEST_PATH), "second.mp3");
    // Cancelling does not undo the exchange: the typed texts are in the fields although no file
    // was chosen.
    EXPECT_EQ(dlg.Source(), "first.wav");
    EXPECT_EQ(dlg.Dest(), "second.mp3");
    ClickButton(dlg, IDC_DEST_BROWSE);
    EXPECT_EQ(ControlText(dlg, IDC_DEST_PATH), "second.mp3");
  });
  // Both file dialogs did open, so the unchanged boxes result from the cancellations and not from
  // clicks that did nothing.
  EXPECT_EQ(files.requests.size(), 2u);
}

TEST_F(MainDialogTest, ABrowseThatEndsWithOkWritesBothFieldsBackIntoTheBoxes) {
  codecs.Install();
  files.Answer("/picked/source.wav");
  CTestMainDialog dlg;
  RunMain(dlg, [&] {
    // This text is only in the box when the source is browsed. If the command wrote the fields
    // back without first reading the boxes, the still empty destination field would erase it.
    TypeInto(dlg, IDC_DEST_PATH, "typed.mp3");
    ClickButton(dlg, IDC_SOURCE_BROWSE);
    EXPECT_EQ(ControlText(dlg, IDC_SOURCE_PATH), "/picked/source.wav");
    EXPECT_EQ(ControlText(dlg, IDC_DEST_PATH), "typed.mp3");
    EXPECT_EQ(dlg.Dest(), "typed.mp3");
  });
}

// --- How the dialog ends ------------------------------------------------------------------

struct EndCase {
  const char* name;
  // Runs inside the modal loop and has to end the dialog by itself.
  std::function<void(CTestMainDialog&)> end;
  // What DoModal is expected to return for this way of ending.
  INT_PTR result;
  bool exchanged;  // the boxes' texts went into the fields as the dialog ended
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndTest : public MainDialogTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndTest, EndsTheDialog) {
  codecs.Add("PCM", {Format(2, 44100, 176400)});
  codecs.Install();
  CTestMainDialog dlg;
  // Starts as true so that a body that never ran fails the test.
  bool stillOpen = true;
  const INT_PTR result = RunMain(dlg, [&] {
    // No command runs after the typing, so the text can reach the field only through the way the
    // dialog ends.
    TypeInto(dlg, IDC_SOURCE_PATH, "typed.wav");
    GetParam().end(dlg);
    // This must be read inside the body. RunModal cancels a dialog that is still open afterwards,
    // so an Escape that did nothing would return IDCANCEL all the same.
    stillOpen = IsOpen(dlg);
  });
  EXPECT_FALSE(stillOpen);
  EXPECT_EQ(result, GetParam().result);
  // Ending with IDOK takes the boxes' texts into the fields; ending with IDCANCEL leaves the
  // source field empty.
  EXPECT_EQ(dlg.Source(), GetParam().exchanged ? "typed.wav" : "");
  EXPECT_TRUE(boxes.boxes.empty());
}

// The cases fall into two groups: the button and Enter give IDOK with an exchange, while Escape
// and the close box give IDCANCEL without one. Enter does so although no button is marked as the
// default.
INSTANTIATE_TEST_SUITE_P(
    Ways, EndTest,
    ::testing::Values(EndCase{"FermerButton", [](CTestMainDialog& d) { ClickButton(d, IDOK); }, IDOK, true},
                      EndCase{"EnterInAnEditBox",
                              [](CTestMainDialog& d) { PressKey(Control(d, IDC_SOURCE_PATH), Qt::Key_Return); }, IDOK,
                              true},
                      EndCase{"EnterInTheCodecList",
                              [](CTestMainDialog& d) {
                                // Row 0 exists because the test adds one codec before the dialog
                                // opens.
                                ClickListItem(d, IDC_CODEC_LIST, 0);
                                PressKey(Control(d, IDC_CODEC_LIST), Qt::Key_Return);
                              },
                              IDOK, true},
                      EndCase{"Escape", [](CTestMainDialog& d) { PressKey(Control(d, IDC_SOURCE_PATH), Qt::Key_Escape); },
                              IDCANCEL, false},
                      EndCase{"CloseBox", [](CTestMainDialog& d) { DialogWidget(d)->close(); }, IDCANCEL, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainDialogTest, EnterOnAFocusedBrowseButtonPressesItInsteadOfClosing) {
  codecs.Install();
  files.Answer("");
  CTestMainDialog dlg;
  RunMain(dlg, [&] {
    QWidget* button = Control(dlg, IDC_SOURCE_BROWSE);
    // What Enter does depends on the focused control, so the button gets the focus before the key
    // is sent.
    button->setFocus(Qt::TabFocusReason);
    PressKey(button, Qt::Key_Return);
    EXPECT_TRUE(IsOpen(dlg));
  });
  // One request shows that the key pressed the button exactly once; its empty answer cancelled the
  // file dialog.
  EXPECT_EQ(files.requests.size(), 1u);
}

}  // namespace
