#pragma once
// The applications in the order the loader appended them (it empties the
// collection before each load), and the instance names that occur in more
// than one of them.

#include <QxConfCluster/Application.h>
#include <QxConfCluster/Cluster.h>
#include <QxConfCluster/ClusterResourceGroups.h>
#include <QxConfCluster/ClusterCollectionImpl.h>
#include <QxConfCluster/DuplicateNameList.h>

namespace QxConfCluster {

class ApplicationsImpl : public ClusterCollectionImpl<Application, QxConf::ClusterApplicationException>,
                         public DuplicateNameList {
public:
    // True when the name occurs in more than one application.
    bool IsInstanceAmbiguous(const QxMubStr::String_t& name) const { return Holds(name); }
    // See Applications::AreAmbiguousInstancesPresent.
    bool AreAmbiguousInstancesPresent(QxMubStr::String_t& text) const;

    // Replaces the collection with the applications of the configuration
    // files below the install root: "conf/conf/kvoinfo.xml" lists the
    // applications, their instances and each instance's resource group
    // ("Package"); "bin/instrumentation/conf/<name>.kvo.xml" (else
    // "bin/instrumentation/<name>.kvo.xml") gives an application's
    // templates, custom agents, start and stop commands. An "Application"
    // element whose name came earlier adds to that application. Each
    // instance takes its group's state and active node from groups; it is
    // Online when the group is active on this node, Offline when elsewhere,
    // Unknown when the group's state is. Fills both duplicate-name lists
    // (separator "~@$#%~").
    //   first tag of kvoinfo.xml wrong           ClusterParserException 346
    //   an element the files may not hold        ClusterParserException 347
    //   first tag of an application file wrong   ClusterParserException 348
    //   a package no group of groups has         ClusterParserException 349
    //   an application name that is not a
    //   plain file name                          ClusterParserException 351
    //   a file that is not well-formed, or a
    //   "Name" or "Package" missing              ClusterXmlDataTreeException
    //   kvoinfo.xml or an application file
    //   missing (in both places)                 QxMubIo::FileNotFoundException_t 666
    //   any other failure of the platform family ClusterParserException 351
    // The applications completed before a failure stay in the collection.
    void LoadKVOConfig(Cluster cluster, ClusterResourceGroups groups);
};

}  // namespace QxConfCluster
