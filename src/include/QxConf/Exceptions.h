#pragma once
// Every exception class of the library.

#include <QxConf/ClusterException.h>
#include <QxConf/ConfException.h>
#include <QxConf/TransferException.h>
