/*
 * Turns the simulator's command-line arguments into a SimOptions value, throwing UsageError with a
 * readable reason on the first bad argument. ParseOptions walks the arguments once and accepts a
 * value either inline as "--name=value" or as the next argument. Numeric values go through
 * ParseNumber, and each "--fault" value goes through ApplyFault, which sets its own fields, so
 * several faults can combine. Cross-option conflicts are checked only after the whole list is
 * read. UsageText returns the help text shown for --help.
 */
#include "sim_options.h"

#include <charconv>

namespace {

long ParseNumber(const std::string& option, const std::string& text, long low, long high) {
  long v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc{} || ptr != end || v < low || v > high)
    throw UsageError(option + " expects a number from " + std::to_string(low) + " to " + std::to_string(high) +
                     ", not '" + text + "'");
  return v;
}

void ApplyFault(SimOptions& o, const std::string& fault) {
  // Without '=', eq is npos and substr(0, npos) gives the whole text as the name. "late=50" splits
  // into the name "late" and the value "50". "late=" has a value that is empty, so ParseNumber
  // rejects it.
  const auto eq = fault.find('=');
  const std::string name = fault.substr(0, eq);
  const bool hasValue = eq != std::string::npos;
  const std::string value = hasValue ? fault.substr(eq + 1) : std::string();
  // Only four faults take a value. Any other name with '=' is rejected here, before the dispatch,
  // so "foo=1" is reported as taking no value rather than as unknown.
  if (hasValue && name != "late" && name != "vanish" && name != "late-every" && name != "silent-after")
    throw UsageError("fault '" + name + "' takes no value");
  if (name == "silent") {
    o.ModelFaults.Silent = true;
  } else if (name == "silent-after-test") {
    o.ModelFaults.SilentAfterTest = true;
  } else if (name == "bad-clock") {
    o.ModelFaults.BadClock = true;
  } else if (name == "garbage") {
    o.Garbage = true;
  } else if (name == "echo") {
    o.Echo = true;
  } else if (name == "late") {
    // A bare "late" uses DefaultLateMs (30).
    o.LateMs = hasValue ? static_cast<int>(ParseNumber("--fault late=MS", value, 1, 10000)) : DefaultLateMs;
  } else if (name == "late-every") {
    if (!hasValue) throw UsageError("fault 'late-every' needs a count: late-every=N[,MS]");
    // For "late-every=5,40", LateEvery becomes 5 and LateEveryMs becomes 40. For "late-every=5",
    // comma is npos, so the count is the whole value and the delay is DefaultLateEveryMs (35). For
    // "5,", the empty delay part throws.
    const auto comma = value.find(',');
    o.LateEvery = ParseNumber("--fault late-every=N", value.substr(0, comma), 1, 1000000000L);
    o.LateEveryMs = comma == std::string::npos
                        ? DefaultLateEveryMs
                        : static_cast<int>(ParseNumber("--fault late-every=N,MS", value.substr(comma + 1), 1, 10000));
  } else if (name == "silent-after") {
    if (!hasValue) throw UsageError("fault 'silent-after' needs a byte count: silent-after=N");
    o.SilentAfter = ParseNumber("--fault silent-after=N", value, 1, 1000000000L);
  } else if (name == "vanish") {
    if (!hasValue) throw UsageError("fault 'vanish' needs a byte count: vanish=N");
    o.VanishAfter = ParseNumber("--fault vanish=N", value, 1, 1000000000L);
  } else {
    throw UsageError("unknown fault '" + fault + "'");
  }
}

}  // namespace

// An option given again overwrites the earlier value, except that each --fault adds its own fault.
SimOptions ParseOptions(const std::vector<std::string>& args) {
  SimOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool inlineValue = false;
    // Only long options are split at '='. "-p=3" stays whole and ends up as an unknown option.
    if (arg.rfind("--", 0) == 0) {
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg.erase(eq);
        inlineValue = true;
      }
    }
    // Without an inline value, this takes the next argument and advances i, so the loop skips that
    // argument. A following "--demo" is taken as the value in that case. An empty value is refused
    // both inline ("--dir=") and as a separate argument.
    const auto takeValue = [&]() -> std::string {
      if (!inlineValue) {
        if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
        value = args[++i];
      }
      if (value.empty()) throw UsageError(arg + " needs a value");
      return value;
    };
    // Flags refuse an inline value, so "--demo=1" is an error rather than a silent "--demo".
    const auto noValue = [&] {
      if (inlineValue) throw UsageError(arg + " takes no value");
    };
    if (arg == "--help" || arg == "-h") {
      noValue();
      o.Help = true;
    } else if (arg == "--port" || arg == "-p") {
      o.Port = static_cast<int>(ParseNumber(arg, takeValue(), 1, 8));
    } else if (arg == "--dir") {
      o.Folder = takeValue();
    } else if (arg == "--runtime") {
      noValue();
      o.Runtime = true;
    } else if (arg == "--demo") {
      noValue();
      o.Demo = true;
    } else if (arg == "--load") {
      o.LoadPath = takeValue();
      // --load and --image both set LoadPath, and the last one given wins. LoadIfExists records
      // which of the two it was.
      o.LoadIfExists = false;
    } else if (arg == "--save") {
      o.SavePath = takeValue();
    } else if (arg == "--image") {
      o.LoadPath = o.SavePath = takeValue();
      o.LoadIfExists = true;
    } else if (arg == "--pace") {
      noValue();
      o.Pace = true;
    } else if (arg == "--start-remote") {
      noValue();
      o.StartRemote = true;
    } else if (arg == "--fault") {
      ApplyFault(o, takeValue());
    } else if (arg == "--log") {
      o.LogPath = takeValue();
    } else {
      // Quotes the argument as given, including any "=value" part.
      throw UsageError("unknown option '" + args[i] + "'");
    }
  }
  // Checked after the loop, so the order of the options does not matter.
  if (o.Runtime && !o.Folder.empty()) throw UsageError("--dir and --runtime exclude each other");
  // "--demo" with "--image" passes here because LoadIfExists is set. Serve rejects that pair only
  // when the image file already exists.
  if (o.Demo && !o.LoadPath.empty() && !o.LoadIfExists)
    throw UsageError("--demo and --load exclude each other: the image replaces the whole memory");
  return o;
}

std::string UsageText() {
  return R"(Usage: qelt430-sim [OPTION]...
Serves a simulated QELT-430 fluorometer on a pseudo-terminal and links it as COMn, where the PC
programs look for their serial ports: beside this program, or in $XDG_RUNTIME_DIR/qelt430/ when
its folder cannot be written (an installed program). Runs until SIGINT or SIGTERM, then removes
the link.
When ready it prints one line, for example "qelt430-sim: COM1 -> /dev/pts/7".

  -p, --port N       name the link COM<N>, N from 1 to 8 (default 1)
      --dir DIR      put the link into DIR (default: the folder of this program)
      --runtime      put the link into $XDG_RUNTIME_DIR/qelt430/ (made if missing)
      --demo         fill the memory with 34 demo records (a light curve) and the kinetics of
                     a saturation pulse
      --load FILE    load a memory image at start (the whole memory; excludes --demo)
      --save FILE    save the memory image at exit
      --image FILE   both: load FILE if it exists, save it at exit
      --pace         pace the line at the character time of the current line speed (10 bit
                     times per byte each way), as on a real serial line
      --start-remote the instrument starts in remote mode at 19200 baud, as rc430 leaves it
      --fault F      make the instrument misbehave; may be given more than once:
                       silent             never answer
                       silent-after-test  stop answering once the memory test has been read back
                       silent-after=N     stop answering for good after N bytes received
                       bad-clock          the day cell of the clock reads 1A (not BCD)
                       garbage            send a stream of garbage bytes instead of replies
                                          (at the line rate with --pace, a flood without)
                       echo               another device on the line sends every byte it
                                          hears straight back, ahead of the instrument's
                                          reply (with silent: that device alone)
                       late[=MS]          send each reply MS ms late (default 30), after the
                                          PC's receive wait of a line that keeps pace
                       late-every=N[,MS]  send every Nth reply MS ms late (default 35), as an
                                          adapter or a busy PC now and then holds a byte back
                       vanish=N           after N bytes received (and answered), close the
                                          line as an unplugged adapter would, and exit
      --log FILE     log every byte each way with its line speed, and the port's opens and closes
  -h, --help         show this text and exit

Memory image: a text file, one memory line per text line: the line number in decimal, a colon and
the eight cells in hexadecimal, e.g. "0255: 22 00 00 00 00 00 00 00"; lines not listed hold
zeros; '#' starts a comment. The instrument clock is always set from the PC clock at start.
)";
}
