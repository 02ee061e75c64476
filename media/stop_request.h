// CStopRequest: a stop asked for from outside (SIGINT, SIGTERM, SIGHUP) while a job runs. The
// signal only marks the request; the job's own thread takes it at its next progress pass (the
// title write, about once a second) and posts a user abort to the running graph, so that the
// job ends the way an abort ends it: the graph stops, the File Writer removes its unfinished
// file, and the destination stays as it was.
//
//   CStopRequest stop({SIGINT, SIGTERM});   // from here until stop goes out of scope
//   ... in the window's SetWindowText, on the job's thread: stop.AbortIfRequested(catalog);
//   catalog.Encode(...);
//   if (stop.Signal() != 0) ...             // the job was asked to stop
//
// One instance at a time (the handlers are the process's); not for use by several threads.
#pragma once

#include <csignal>
#include <initializer_list>
#include <vector>

#include "media/codec_catalog.h"

class CStopRequest {
 public:
  // Catches each of the signals from now on; the destructor puts the earlier handlers back and
  // forgets the signal caught.
  explicit CStopRequest(std::initializer_list<int> stopSignals);
  ~CStopRequest();
  CStopRequest(const CStopRequest&) = delete;
  CStopRequest& operator=(const CStopRequest&) = delete;

  // The first signal caught, or 0.
  int Signal() const;
  // Whether the request in place (if any) has caught a signal: for the job, which looks before
  // it starts its graph, so that a stop asked for while the graph is being built ends the job
  // before anything is written. False while no request is in place.
  static bool Requested();
  // During the job, on its thread: after a signal, posts EC_USERABORT to the catalogue's running
  // graph, once. Without a graph (no job runs) nothing happens.
  void AbortIfRequested(CCodecCatalog& catalog);
  // For a program whose job is over and whose status is decided: the stop signals are ignored
  // from now until the process ends (one already pending is dropped), and the destructor leaves
  // them so. Putting the earlier handlers back would let a late signal's default action end the
  // process after its file was committed. Signal() still tells the first one caught before.
  void IgnoreFromNow();

 private:
  struct Previous {
    int signal;
    struct sigaction action;
  };
  std::vector<Previous> m_previous;
  bool m_bAborted = false;
};
