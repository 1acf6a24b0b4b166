# An XMLSocket peer: messages split and joined across packets, an empty
# message, then an echo of whatever the client sends.
printf 'a\000bc\000'
sleep 0.3
printf ab
sleep 0.3
printf 'c\000'
sleep 0.3
printf '\000'
exec cat
