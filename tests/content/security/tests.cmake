# Movies of this family that load remote content: each owner runs from a
# folder nginx serves on a loopback port and loads its kid from there
# (run_served_movie.py; the expected lines are in the owner's .trace).
find_package(Python3 COMPONENTS Interpreter)
foreach(name RemoteOwner RemoteKid StreamOwner StreamKid ImageOwner ImageKid CameraOwner CameraKid LocalFileOwner
             LocalFileKid HostCommandOwner HostCommandKid HttpRulesOwner HttpRulesKid MirrorOwner MirrorKid
             XmlNulOwner XmlNulKid EventPathOwner EventPathKid RelatedOwner RelatedKid
             SocketPolicyOwner SocketPolicyKid UrlFormsOwner UrlFormsKid
             AllowDomainOwner AllowDomainKid AllowDomainGuest
             PolicyFilesOwner PolicyFilesKid SocketPoliciesOwner SocketPoliciesKid PortsOwner PortsKid
             NavigateHeadersOwner NavigateHeadersKid ClickRootOwner ClickRootKid)
  set(sources ${CMAKE_CURRENT_LIST_DIR}/${name}.as)
  set(version 13)
  if(name STREQUAL "XmlNulKid")
    set(version 9)
  endif()
  if(name MATCHES "^(ImageOwner|PolicyFilesOwner|SocketPoliciesOwner)$")
    # The owner it extends, defined before it.
    list(PREPEND sources ${CMAKE_CURRENT_LIST_DIR}/StreamOwner.as)
  endif()
  qel_abc_block(NAME content_security_${name}
    SOURCES ${sources}
    OUTPUT content/security/${name}.abc
    IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
    DEPENDS qel_abc_vm qel_abc_player
    SWF content/security/${name}.swf SWF_VERSION ${version} DOCUMENT_CLASS ${name})
  add_dependencies(qel_content_movies qel_abc_content_security_${name})
endforeach()
set(security_out ${CMAKE_CURRENT_BINARY_DIR}/content/security)
# content.security.<owner>: the owner run beside its kid and the other files
# served with them.
# OPTIONS: qel options of the run.
function(qel_served_security_test owner kid)
  cmake_parse_arguments(PARSE_ARGV 2 served "" "" "OPTIONS")
  add_test(NAME content.security.${owner}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_served_movie.py
                   $<TARGET_FILE:qel> ${security_out}/${owner}.swf ${CMAKE_CURRENT_LIST_DIR}/${owner}.trace
                   ${security_out}/${owner}.out ${security_out}/${kid}.swf ${served_UNPARSED_ARGUMENTS}
                   -- --seconds 30 --end-on-trace done ${served_OPTIONS})
  set_tests_properties(content.security.${owner} PROPERTIES TIMEOUT 120)
endfunction()
qel_served_security_test(RemoteOwner RemoteKid)
# StreamOwner loads StreamKid from 127.0.0.1; the kid tries to read a file
# of another domain (localhost) that no policy file grants it.
qel_served_security_test(StreamOwner StreamKid ${CMAKE_CURRENT_LIST_DIR}/secret.txt)
# ImageKid, loaded the same way, tries to read the pixels of an image of
# localhost through the player's own state of the load.
qel_served_security_test(ImageOwner ImageKid ${CMAKE_CURRENT_SOURCE_DIR}/text/images/red.png)
# CameraOwner's camera, allowed once attached, is not handed to CameraKid,
# remote code of another security domain.
qel_served_security_test(CameraOwner CameraKid OPTIONS --camera pattern --camera-access ask)
# LocalFileOwner, an application movie, reads secret.txt and plays clip.flv
# by file: URL; LocalFileKid, loaded by it over HTTP, may do neither.
qel_served_security_test(LocalFileOwner LocalFileKid ${CMAKE_CURRENT_LIST_DIR}/secret.txt @media)
# HostCommandKid, remote code loaded by the application movie
# HostCommandOwner, may send only the always-allowed host commands.
qel_served_security_test(HostCommandOwner HostCommandKid)
# HttpRulesOwner, an application movie, sends its own Referer and Range and
# reads a file: URL; HttpRulesKid, remote, may not set those headers, and
# its redirects to another host go on only where that host's policy grants.
qel_served_security_test(HttpRulesOwner HttpRulesKid ${CMAKE_CURRENT_LIST_DIR}/secret.txt
                         ${CMAKE_CURRENT_LIST_DIR}/http-rules)
# MirrorOwner's and MirrorKid's text lines mirror their events to the stage,
# where listeners of both movies hear only the lines their code may script.
qel_served_security_test(MirrorOwner MirrorKid)
# XmlNulKid, a SWF 9 movie loaded by XmlNulOwner, cuts its XML sources at
# their first NUL.
qel_served_security_test(XmlNulOwner XmlNulKid)
# EventPathOwner hangs EventPathKid's box (made by remote code it may
# script, which may not script it back) under its own sprite: event paths
# end below a parent whose maker and the target's may not script each other.
qel_served_security_test(EventPathOwner EventPathKid ${CMAKE_CURRENT_SOURCE_DIR}/text/images/red.png)
# RelatedOwner moves the pointer from RelatedKid's box (made by remote code
# that may not script it back) onto its own sprites: the related object of
# the first roll-over is left out and the event says so.
qel_served_security_test(RelatedOwner RelatedKid OPTIONS --input ${CMAKE_CURRENT_LIST_DIR}/related-mouse.txt)
# SocketPolicyKid, remote, connects a socket that waits for the policy of
# the runner's socket peer: what it wrote before the permission came is not
# sent. On the real clock: the virtual one would run out the socket's time-out
# while the policy is fetched.
qel_served_security_test(SocketPolicyOwner SocketPolicyKid @socket OPTIONS --clock real)
# UrlFormsOwner reads its secret.txt through network-share names (only its
# own folder's name reads it) and loads UrlFormsKid, which loads copies of
# itself by relative, prefixed and traversing URLs.
qel_served_security_test(UrlFormsOwner UrlFormsKid ${CMAKE_CURRENT_LIST_DIR}/secret.txt)
# AllowDomainKid, remote, grants its guest (of another domain) access by
# allowDomain, one name at a time.
qel_served_security_test(AllowDomainOwner AllowDomainKid ${security_out}/AllowDomainGuest.swf)
# PolicyFilesKid, remote, reads files of another domain whose folders hold
# policy files served with three content types under a "by-content-type"
# master.
qel_served_security_test(PolicyFilesOwner PolicyFilesKid ${CMAKE_CURRENT_LIST_DIR}/policy-files)
# SocketPoliciesKid, remote, opens sockets to peers that answer the policy
# request in other ways (on the real clock: the fetch's time-out is the
# player's).
qel_served_security_test(SocketPoliciesOwner SocketPoliciesKid @socket-variants OPTIONS --clock real)
# PortsKid, remote, reads only its own origin without a policy file: a
# server on another port of its host, by another name or over https needs
# policy files nobody serves.
qel_served_security_test(PortsOwner PortsKid @http-other)
# NavigateHeadersKid, remote, navigates with header lines of its own when
# the input clicks it: another domain's navigations open only with the
# header names its policy file grants, its own origin's at once.
qel_served_security_test(NavigateHeadersOwner NavigateHeadersKid ${CMAKE_CURRENT_LIST_DIR}/navigate-headers
                         OPTIONS --input ${CMAKE_CURRENT_LIST_DIR}/navigate-mouse.txt)
# ClickRootOwner hangs ClickRootKid twice, loaded from beside it and from the
# HTTP server, and the input clicks each kid's root drawing and its box: a
# click on a loaded root's own drawing is its loader's, the box's bubbles
# to this movie only from the kid of its own sandbox.
qel_served_security_test(ClickRootOwner ClickRootKid
                         OPTIONS --input ${CMAKE_CURRENT_LIST_DIR}/click-root-mouse.txt)
