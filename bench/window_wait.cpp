// window_wait: starts a program on the X display named by DISPLAY, prints how many milliseconds
// passed until the program's first top-level window was mapped (shown), then ends the program.
// The program needs no option or hook of its own to be timed this way.
//
//   window_wait [--timeout=SECONDS] PROGRAM [ARGS...]
// Exit status 0 with the time on standard output (and the window's title on standard error);
// 1 when the program ended or the time ran out before a window was shown; 2 for a usage or
// display error.
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

void EndChild(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(10'000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The window's WM_NAME, for the record of what was timed.
std::string TitleOf(xcb_connection_t* conn, xcb_window_t window) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      conn, xcb_get_property(conn, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
  if (reply == nullptr) return {};
  std::string title(static_cast<const char*>(xcb_get_property_value(reply)),
                    static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  std::free(reply);
  return title;
}

}  // namespace

int main(int argc, char** argv) {
  double timeout = 30;
  int first = 1;
  if (first < argc && std::strncmp(argv[first], "--timeout=", 10) == 0) timeout = std::atof(argv[first++] + 10);
  if (first >= argc) {
    std::fprintf(stderr, "usage: window_wait [--timeout=SECONDS] PROGRAM [ARGS...]\n");
    return 2;
  }
  int screenNumber = 0;
  xcb_connection_t* conn = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(conn)) {
    std::fprintf(stderr, "window_wait: cannot open the display\n");
    return 2;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
  for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
  const xcb_window_t root = it.data->root;
  // Every map of a child of the root window (a top-level window) comes to us as MapNotify.
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_generic_error_t* error =
      xcb_request_check(conn, xcb_change_window_attributes_checked(conn, root, XCB_CW_EVENT_MASK, &mask));
  if (error != nullptr) {
    std::free(error);
    std::fprintf(stderr, "window_wait: cannot watch the root window\n");
    return 2;
  }

  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    close(xcb_get_file_descriptor(conn));
    execvp(argv[first], argv + first);
    _exit(127);
  }

  pollfd fd{xcb_get_file_descriptor(conn), POLLIN, 0};
  for (;;) {
    while (xcb_generic_event_t* ev = xcb_poll_for_event(conn)) {
      const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(ev);
      const bool shown = (ev->response_type & 0x7F) == XCB_MAP_NOTIFY && map->override_redirect == 0;
      const xcb_window_t window = shown ? map->window : 0;
      std::free(ev);
      if (shown) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const std::string title = TitleOf(conn, window);
        EndChild(pid);
        std::printf("%.1f\n", ms);
        std::fprintf(stderr, "window_wait: first window \"%s\"\n", title.c_str());
        xcb_disconnect(conn);
        return 0;
      }
    }
    if (xcb_connection_has_error(conn)) break;
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      std::fprintf(stderr, "window_wait: %s ended before showing a window\n", argv[first]);
      xcb_disconnect(conn);
      return 1;
    }
    if (std::chrono::duration<double>(Clock::now() - start).count() > timeout) break;
    poll(&fd, 1, 5);
  }
  EndChild(pid);
  std::fprintf(stderr, "window_wait: no window from %s\n", argv[first]);
  xcb_disconnect(conn);
  return 1;
}
