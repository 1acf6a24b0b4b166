// Every native of the player's built-in block, for its generated tables:
// those of the display folder and those of this one.
#pragma once

#include "api/display/PlayerNatives.h"
#include "api/media/NetNatives.h"
#include "api/media/SecureSocketGlue.h"
#include "api/media/TextNatives.h"
#include "api/media/SoundNatives.h" // the script sound classes
// The file classes of the application sandbox.
#include "api/media/AppFileNatives.h"
// The SQL database classes.
#include "api/media/AppSqlNatives.h"
// The encrypted local store.
#include "api/media/AppStoreNatives.h"
#include "api/media/AppExtensions.h" // ExtensionContext
#include "api/media/NetConnectionNatives.h" // NetConnection
#include "api/media/SharedObjectNatives.h" // SharedObject
#include "api/media/NetStreamNatives.h" // NetStream
#include "api/media/StageVideoNatives.h" // the stage's video plane
#include "api/media/VideoNatives.h" // Video
#include "api/media/MicrophoneNatives.h" // Microphone
#include "api/media/CameraNatives.h" // Camera
#include "api/media/GlobalizationNatives.h" // tevix.globalization
#include "api/media/SensorNatives.h" // tevix.sensors
#include "api/media/PushNatives.h" // tevix.notifications
#include "api/media/CameraRollNatives.h" // CameraRoll
#include "api/media/StageTextNatives.h" // StageText typing
#include "api/media/StageWebViewNatives.h" // StageWebView link clicks
#include "api/media/TextEngineNatives.h" // the text-engine classes
#include "api/media/TextSnapshotGlue.h" // TextSnapshot
#include "api/display/Context3DNatives.h" // Stage3D contexts
