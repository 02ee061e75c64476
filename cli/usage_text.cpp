// The text of --help.
#include "command_line.h"

// Returns one string literal, so the pointer stays valid for the whole run and the caller must not
// free it. The order of the text matters: UsageSynopsis cuts it at the first blank line, so the
// usage lines must come first, with no blank line among them and one right after. The exit codes
// at the end restate those of RunSingleJob and must change together with them.
const char* UsageText() {
  // Adjacent literals join into one, so each row needs its own \n or it runs into the next. An
  // escaped character takes two columns here but prints as one: the \, > and / beside -b, -r and
  // --channels form a brace only in the output.
  return "Usage: sonafex-cli [options] SOURCE DEST -c CODEC [-f FORMAT | -b KBPS -r HZ --channels N]\n"
         "       sonafex-cli -o DIR [options] -c CODEC [...] SOURCE...\n"
         "       sonafex-cli --list [--json]\n"
         "       sonafex-cli --help | --version\n"
         "\n"
         "Converts audio files into RIFF WAVE files through one of the installed audio codecs.\n"
         "A SOURCE is a WAV file, or any audio file that libavformat reads (FLAC, MP3, Ogg\n"
         "Vorbis, Opus, AIFF, CAF, W64, AU, M4A, WavPack, ...), told by its bytes.\n"
         "\n"
         "  -c, --codec CODEC      index, name (any case) or short name, as --list shows them:\n"
         "                         pcm ima msadpcm alaw ulaw gsm g723 mp3 mp2 wma1 wma2 ac3 aac\n"
         "                         mp3-all aac-all. mp3 and aac pick the one-thread encoders,\n"
         "                         which write the reference encoder's bytes and fill the\n"
         "                         machine best in a batch, where files run side by side;\n"
         "                         mp3-all and aac-all split one file over every core\n"
         "                         (faster for one long file).\n"
         "  -f, --format FORMAT    index or label (any case), e.g. \"stereo - 44 kHz - 128 kbps\"\n"
         "  -b, --bitrate KBPS     128 or 128k          \\  each optional: what is left open\n"
         "  -r, --rate HZ          44100 or 44.1k        > comes from the source (its rate,\n"
         "      --channels N       1, 2, mono, stereo   /  channels, PCM sample size; else the\n"
         "                         nearest above). Bit rate by default: 128 kbps for MP3, AAC\n"
         "                         and WMA, 192 kbps for MP2 and AC-3.\n"
         "  -o, --output-dir DIR   convert every SOURCE to DIR/NAME.wav; a folder SOURCE means\n"
         "                         the audio files in it\n"
         "  -R, --recursive        with -o: also the folders below, keeping the tree under DIR\n"
         "  -j, --jobs N           with -o: files converted side by side (default: fills the\n"
         "                         machine)\n"
         "  -n, --no-clobber       leave an existing destination alone (reported as skipped)\n"
         "  -q, --quiet            print nothing but errors\n"
         "      --json             one JSON object per source on standard output\n"
         "      --list             every codec with its short name and formats\n"
         "  --                     ends the options (a file named -x.wav)\n"
         "\n"
         "Examples:\n"
         "  sonafex-cli in.flac out.wav -c mp3                  # 128 kbps, rate and channels of in.flac\n"
         "  sonafex-cli in.wav out.wav -c mp3 -b 64k            # 64 kbps\n"
         "  sonafex-cli in.wav out.wav -c ima -r 22.05k --channels mono\n"
         "  sonafex-cli in.wav out.wav --codec 7 --format 17\n"
         "  sonafex-cli -o converted -R -c aac -b 192 music/    # a whole tree, side by side\n"
         "\n"
         "An existing DEST is replaced unless -n. Progress goes to standard error.\n"
         "Exit status: 0 when every conversion completed (or was skipped in a batch), 1 when\n"
         "one failed or a single job was skipped, 2 for a usage error, 128 + N after signal N.\n";
}

// Derives the short usage from the full help, so the two cannot drift apart.
std::string UsageSynopsis() {
  const std::string text = UsageText();
  // find gives the position of the first of the two newlines, and + 1 keeps that one, so the
  // result ends in a single newline: "ab\n\ncd" is found at 2 and gives "ab\n". Without a blank
  // line, npos + 1 would wrap to 0 and the result would be empty.
  return text.substr(0, text.find("\n\n") + 1);
}
