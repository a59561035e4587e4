#pragma once

#include <functional>

class QQmlApplicationEngine;
class ZelvaneMobile;

// The client as the executable runs it: the single instance (a second start hands its link
// on and ends), the devices, the screens, then the event loop until the client quits.
// `shown`, when given, is called once the screens are loaded and the client started, before
// the loop runs (the start-up benchmark watches the screens through it).
int runClient(int argc, char **argv,
              const std::function<void(QQmlApplicationEngine &, ZelvaneMobile &)> &shown = {});
