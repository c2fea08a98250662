#!/bin/sh
# The GPIO chip board library on the kernel's own GPIO simulator, run inside the test virtual
# machine by its init: a gpio-sim chip of 16 lines, the port on lines 8 to 15, so that lines 0 to
# 7 must stay untouched. Every check looks from outside the program: the lines' directions and
# consumer in debugfs, the levels the program drives in sim_gpioN/value, the levels it reads set
# with sim_gpioN/pull. Prints "ok - ..." or "not ok - ..." for each check; the status is the count
# of failures.
PROGRAM=/velmor/bin/velmor-gpio-demo
LIBRARY=/velmor/lib/gpiochip
SIM=/sys/kernel/config/gpio-sim/port
DEBUG=/sys/kernel/debug/gpio
CONSUMER=velmor-gpio-demo
# The serial console, a character device of another driver: ttyS0 on a PC, ttyAMA0 on arm64's virt.
SERIAL=/dev/$(sed 's/.* //' /sys/class/tty/console/active)
failures=0
# A session that ended early (a refusal where none was expected) fails its checks, not the script.
trap '' PIPE

check() {  # name, then a command that must succeed
    name=$1
    shift
    if "$@"; then
        echo "ok - $name"
    else
        echo "not ok - $name"
        failures=$((failures + 1))
        echo "# standard error:"; sed 's/^/#   /' /tmp/err 2>/dev/null
        echo "# standard output, its end:"; tail -n 5 /tmp/out 2>/dev/null | sed 's/^/#   /'
    fi
}

make_chip() {
    mkdir -p $SIM/bank0 || return 1
    echo 16 > $SIM/bank0/num_lines
    echo vsim-port > $SIM/bank0/label
    for offset in 8 9 10 11 12 13 14 15; do
        mkdir $SIM/bank0/line$offset
        echo PORT$((offset - 8)) > $SIM/bank0/line$offset/name
    done
    mkdir $SIM/bank0/line0 && echo ZERO > $SIM/bank0/line0/name
    echo 1 > $SIM/live || return 1
    CHIP=$(cat $SIM/bank0/chip_name)
    LINES_DIR=/sys/devices/platform/$(cat $SIM/dev_name)/$CHIP
    BASE=$(sed -n "s/^$CHIP: GPIOs \([0-9]*\)-.*/\1/p" $DEBUG)
    [ -e /dev/$CHIP ] && [ -n "$BASE" ]
}

# The debugfs row of a line (only requested lines have one), and what it says.
row() { grep "gpio-$((BASE + $1)) " $DEBUG; }
held() { row $1 | grep -q "|$CONSUMER"; }
direction_is() { row $1 | grep -q ") $2 "; }
none_held() { ! grep -q "|$CONSUMER" $DEBUG; }
first_eight_untouched() { for offset in 0 1 2 3 4 5 6 7; do held $offset && return 1; done; return 0; }
level_is() { [ "$(cat $LINES_DIR/sim_gpio$1/value)" = "$2" ]; }
level_is_one() { level_is $1 1; }
level_is_zero() { level_is $1 0; }

# Levels on the port's lines by their pulls, written while the lines are inputs, the opposite first:
# a pull sets a line's level only when it changes.
pulls() {  # the byte of levels, pin n in bit n
    for pin in 0 1 2 3 4 5 6 7; do
        if [ $((($1 >> pin) & 1)) = 1 ]; then want=pull-up other=pull-down; else want=pull-down other=pull-up; fi
        echo $other > $LINES_DIR/sim_gpio$((pin + 8))/pull
        echo $want > $LINES_DIR/sim_gpio$((pin + 8))/pull
    done
}

# A whole session through a pipe: its output, errors and status in /tmp.
run() {  # lines, input
    printf "$2" | VELMOR_GPIO_LINES="$1" LD_LIBRARY_PATH=$LIBRARY $PROGRAM > /tmp/out 2> /tmp/err
    echo $? > /tmp/status
}
run_biased() {  # bias, lines, input
    printf "$3" | VELMOR_GPIO_BIAS="$1" VELMOR_GPIO_LINES="$2" LD_LIBRARY_PATH=$LIBRARY $PROGRAM > /tmp/out 2> /tmp/err
    echo $? > /tmp/status
}
run_unset() {
    printf "$1" | env -u VELMOR_GPIO_LINES LD_LIBRARY_PATH=$LIBRARY $PROGRAM > /tmp/out 2> /tmp/err
    echo $? > /tmp/status
}

# Waits for a state, a command that succeeds once it is there, up to a minute: false where it never
# came, so that a slip fails the checks after it rather than hanging the test.
wait_for() {
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ $tries -lt 600 ] || { echo "# never came: $*"; return 1; }
        sleep 0.1
    done
}

# A session held open, answered a line at a time, for the checks made while it runs.
session_at_menu() { grep -q 'Please Select an option' /tmp/out || grep -q 'Init error' /tmp/out || ! kill -0 $SESSION 2>/dev/null; }
start() {  # lines; START_ENV, assignments for the session's environment
    rm -f /tmp/in
    mkfifo /tmp/in
    : > /tmp/out
    env $START_ENV VELMOR_GPIO_LINES="$1" LD_LIBRARY_PATH=$LIBRARY $PROGRAM < /tmp/in > /tmp/out 2> /tmp/err &
    SESSION=$!
    exec 3> /tmp/in
    wait_for session_at_menu
}
answer() { printf "$1" >&3; sleep 1; }
finish() { printf 'q\n' >&3; exec 3>&-; wait $SESSION; echo $? > /tmp/status; }

status_is() { [ "$(cat /tmp/status)" = "$1" ]; }
out_has() { grep -qF -- "$1" /tmp/out; }
err_has() { grep -qF -- "$1" /tmp/err; }
err_lines() { [ "$(wc -l < /tmp/err)" = "$1" ]; }
# A session that ends as quit does says on standard error only the lines it took.
completed() { status_is 0 && out_has "VELMOR GPIO FUNCTION completed." && err_lines 1 && err_has "\"vsim-port\"): pin"; }

all_lines() { for offset in 8 9 10 11 12 13 14 15; do "$@" $offset || return 1; done; }
is_out() { direction_is $1 out; }
is_in() { direction_is $1 in; }

check "a gpio-sim chip of 16 lines" make_chip || exit 1
PORT="$CHIP:8-15"

# tools/gpio-vm --run: the commands of whoever debugs a case, in place of the checks.
if [ -f /user_commands.sh ]; then
    . /user_commands.sh
    exit $?
fi

echo "# choice 1 sets every line's direction; lines 0 to 7 are never requested"
start "$PORT"
check "the lines taken are said at start, and no bias where none is set" \
    grep -qxF "libCgos.so (GPIO chip): /dev/$CHIP ($CHIP \"vsim-port\"): pins 0-7 lines 8-15" /tmp/err
answer '1\n0\n'
check "choice 1, 0: the port's lines are held" all_lines held
check "choice 1, 0: every line an output" all_lines is_out
check "lines 0 to 7 untouched" first_eight_untouched
answer '1\n1\n'
check "choice 1, 1: every line an input" all_lines is_in
echo "# choice 2 sets them one by one"
answer '2\n0\n1\n0\n1\n1\n1\n0\n0\n'
for offset in 8 10 14 15; do check "choice 2: line $offset an output" is_out $offset; done
for offset in 9 11 12 13; do check "choice 2: line $offset an input" is_in $offset; done
echo "# choices 5 and 6 drive the outputs; 6 changes one line only"
answer '1\n0\n5\n165\nq\n'
for pin in 0 1 2 3 4 5 6 7; do check "choice 5, 165: pin $pin" level_is $((pin + 8)) $(((165 >> pin) & 1)); done
answer '6\n1\n1\nq\n'
for pin in 0 1 2 3 4 5 6 7; do check "choice 6, pin 1 set: pin $pin" level_is $((pin + 8)) $(((167 >> pin) & 1)); done
echo "# a byte written while the pins are inputs is driven once they are outputs"
answer '1\n1\n5\n170\nq\n'
check "written while inputs: still inputs" all_lines is_in
answer '1\n0\n'
for pin in 0 1 2 3 4 5 6 7; do check "170 driven once outputs: pin $pin" level_is $((pin + 8)) $(((170 >> pin) & 1)); done
answer '1\n1\n'
echo "# choices 3 and 4 read the levels the pulls set"
pulls 90
answer '3\n4\n'
check "choice 3 reads 0x5a" out_has "Byte value received from GPIO = 0x5a"
check "choice 4 lists its bits" out_has "$(printf 'Value:\t0\t1\t0\t1\t1\t0\t1\t0')"
finish
check "the session ends as quit does" completed
check "after quit no line has our consumer" none_held

echo "# choice 7: gpio-sim has no wiring, its inputs follow their pulls"
for layout in 0 1; do
    # layout 0 drives pins 0-3 and reads pins 4-7 (here 1010: only 0xa passes); layout 1 drives
    # pins 4-7 and reads pins 0-3 (here 0011: only 0x30 passes)
    if [ $layout = 0 ]; then levels=160 passing=0xa; else levels=3 passing=0x30; fi
    pulls $levels
    run "$PORT" "7\n0\n$layout\n-1\nq\n"
    check "layout $layout: the value the pulls give passes" out_has "PASSED: Output: $passing  Input: $passing "
    check "layout $layout: the 15 others fail" out_has "Values written : 16 and Errors: 15"
    check "layout $layout: the run fails" out_has "FAILED: GPIO Loopback Test"
    check "layout $layout: the session ends as quit does" completed
done

echo "# the lines and the chip named every way"
for lines in "$CHIP:8,9,10,11,12,13,14,15" "${CHIP#gpiochip}:8-15" "dev/$CHIP:8-15" "$CHIP:PORT0,PORT1,PORT2,PORT3,PORT4,PORT5,PORT6,PORT7" \
    "/dev/$CHIP:8-11,12-15" "vsim-port:8-15" " $CHIP : 8 - 11 , PORT4 ,13, 14-15 " \
    "$CHIP:8-8,9-9,10-10,11-11,12-12,13-13,14-14,15-15"; do
    pulls 90
    (cd / && run "$lines" '3\nq\n')
    check "$lines: reads the port" out_has "Byte value received from GPIO = 0x5a"
    check "$lines: ends as quit does" completed
done

run "$CHIP:0,2,4,6,8,10,12,14" 'q\n'
check "lines that do not run on: each pin's line said" err_has "pin 0 line 0, pin 1 line 2, pin 2 line 4, pin 3 line 6, pin 4 line 8, pin 5 line 10, pin 6 line 12, pin 7 line 14"

echo "# every refusal: one line on standard error, the Init error line, status 1, nothing requested"
refused() {  # expected text on standard error, expected Init error
    status_is 1 && err_lines 1 && err_has "$1" && out_has "Init error: $2" && none_held
}
refused_beside_holder() {  # the same while another session holds the port's lines
    status_is 1 && err_lines 1 && err_has "$1" && out_has "Init error: $2" && ! held 4 && ! held 5
}
NOT_INITIALISED="Could not initialize CGOS library SOFTWARE FAILURE"
run_unset 'q\n'
check "unset" refused "VELMOR_GPIO_LINES is not set" "$NOT_INITIALISED"
for case in "$CHIP|no ':' between the chip and its lines" "$CHIP:8-14|7 lines, not 8" \
    "$CHIP:8-15,0|9 lines, not 8" "$CHIP:8-14,8|line 8 is named twice" \
    "$CHIP:PORT0,PORT1,PORT2,PORT3,PORT4,PORT5,PORT6,PORT6|line PORT6 is named twice" \
    "$CHIP:PORT0,PORT1,PORT2,PORT3,PORT4,PORT5,PORT6,GPIO99|has no line named GPIO99" "gpiochip9:0-7|no GPIO chip gpiochip9" \
    "/dev/null:0-7|/dev/null is not a GPIO chip" "/dev/console:0-7|/dev/console is not a GPIO chip" \
    "$SERIAL:0-7|$SERIAL is not a GPIO chip" "/velmor:0-7|/velmor is not a GPIO chip (not a character device)" \
    "$CHIP:9-16|has no line 16 (its lines are 0 to 15)" "$CHIP:65544,9-15|has no line 65544" \
    "$CHIP:4294967304,9-15|4294967304 is no offset" "$CHIP:-1,9-15|-1 is no offset" "$CHIP:+8,9-15|+8 is no offset" \
    "$CHIP:0x8,9-15|0x8 is no offset" "$CHIP:0-4294967295|4294967296 lines, not 8" \
    "vsim-port-x:8-15|no GPIO chip vsim-port-x" "vsim:8-15|no GPIO chip vsim" "$CHIP:PORT,9-15|has no line named PORT" \
    "$CHIP:PORT0,8,10-15|line 8 is named twice (pins 0 and 1)" \
    "gpiochip99:0-7|no GPIO chip gpiochip99: there is no such chip (the chips: $CHIP \"vsim-port\" 16 lines" \
    "99:0-7|no GPIO chip 99: there is no such chip" \
    "$CHIP:8-15;|8-15; is neither an offset, a range nor a line of /dev/$CHIP (its named lines: 0 ZERO, 8 PORT0"; do
    lines=${case%%|*}
    run "$lines" 'q\n'
    check "refused: $lines" refused "${case#*|}" "$NOT_INITIALISED"
    grep -qF "for example VELMOR_GPIO_LINES=gpiochip0:0-7" /tmp/err || check "refused: $lines shows the form" false
done
run "gpiochip9:0-7" 'q\n'
check "no such chip: the chips there are" err_has "the chips: $CHIP \"vsim-port\" 16 lines"
run "$CHIP:GPIO99,9-15" 'q\n'
check "no such name: the chip's named lines" err_has "(its named lines: 0 ZERO, 8 PORT0, 9 PORT1, 10 PORT2"
NOT_OPENED="Could not open board via CGOS HARDWARE FAILURE"
start "$PORT"
run "$CHIP:4-11" 'q\n'
check "lines held by another program: its process and command" refused_beside_holder "lines held on /dev/$CHIP: pin 4 (line 8) by process $SESSION (velmor-gpio-dem), named \"$CONSUMER\"; pin 5 (line 9) by process $SESSION" "$NOT_OPENED"
check "the holder keeps its lines" all_lines held
check "lines 0 to 7 untouched by the refused one" first_eight_untouched
run "$CHIP:10-15,0,1" 'q\n'
check "lines 10 to 15 held: each its holder's, offsets read in decimal" err_has "pin 0 (line 10) by process $SESSION (velmor-gpio-dem), named \"$CONSUMER\"; pin 1 (line 11) by process $SESSION (velmor-gpio-dem), named \"$CONSUMER\"; pin 2 (line 12) by process $SESSION (velmor-gpio-dem), named \"$CONSUMER\"; pin 3 (line 13) by process $SESSION (velmor-gpio-dem), named \"$CONSUMER\"; pin 4 (line 14) by process $SESSION (velmor-gpio-dem), named \"$CONSUMER\"; pin 5 (line 15) by process $SESSION (velmor-gpio-dem)"
ln -sf /dev/$CHIP /tmp/link-to-chip
run "/tmp/link-to-chip:8-15" 'q\n'
check "the chip through a link: the holder's process" err_has "lines held on /tmp/link-to-chip: pin 0 (line 8) by process $SESSION (velmor-gpio-dem)"
chmod 666 /dev/$CHIP
printf 'q\n' | su -s /bin/sh nobody -c "VELMOR_GPIO_LINES=$PORT LD_LIBRARY_PATH=$LIBRARY $PROGRAM" > /tmp/out 2> /tmp/err
echo $? > /tmp/status
check "held by root, looked at by another user: what could not be seen" \
    err_has "pin 0 (line 8) by a holder that could not be seen (this user may not read other users' processes' descriptors), named \"$CONSUMER\""
check "held by root, looked at by another user: never the kernel" sh -c "! grep -qF 'by the kernel' /tmp/err"
# /proc hides other users' processes (hidepid=invisible, as systemd's ProtectProc=invisible makes it):
# a /proc of its own in a mount namespace of its own
printf 'q\n' | unshare -m sh -c "mount -t proc -o hidepid=invisible proc /proc && su -s /bin/sh nobody -c 'VELMOR_GPIO_LINES=$PORT LD_LIBRARY_PATH=$LIBRARY $PROGRAM'" > /tmp/out 2> /tmp/err
echo $? > /tmp/status
check "held by a process /proc hides: said so, never the kernel" \
    refused_beside_holder "pin 0 (line 8) by a holder that could not be seen (/proc hides other users' processes), named \"$CONSUMER\"" "$NOT_OPENED"
# no /proc at all: an empty folder in its place
printf 'q\n' | unshare -m sh -c "mount -t tmpfs none /proc && VELMOR_GPIO_LINES=$PORT LD_LIBRARY_PATH=$LIBRARY $PROGRAM" > /tmp/out 2> /tmp/err
echo $? > /tmp/status
check "no /proc: said so, never the kernel" \
    refused_beside_holder "pin 0 (line 8) by a holder that could not be seen (/proc lists no process: it is not mounted here), named \"$CONSUMER\"" "$NOT_OPENED"
chmod 600 /dev/$CHIP
finish

echo "# a holder that ends between the refusal and the look: the lines are asked for again"
start "$PORT"
rm -f /tmp/go /tmp/go.seen
printf '3\nq\n' | LD_PRELOAD=/velmor/lib/failing_ioctl.so VELMOR_BUSY_WAIT_FOR=/tmp/go VELMOR_GPIO_LINES="$PORT" \
    LD_LIBRARY_PATH=$LIBRARY $PROGRAM > /tmp/out2 2> /tmp/err2 &
SECOND=$!
wait_for [ -e /tmp/go.seen ]
finish
touch /tmp/go
wait $SECOND
echo $? > /tmp/status
cp /tmp/out2 /tmp/out; cp /tmp/err2 /tmp/err
check "the holder gone before the look: the second session takes the lines" completed

echo "# a request two processes share: both named"
/velmor/bin/line_watch --hold-forked /dev/$CHIP 8 9 10 11 12 13 14 15 > /tmp/holding &
HOLDER=$!
wait_for grep -qs holding /tmp/holding
set -- $(cat /tmp/holding)
run "$PORT" 'q\n'
check "a forked holder: both processes" err_has "pin 0 (line 8) by processes $2 (line_watch) and $3 (line_watch), named \"forked-holder\""
kill $HOLDER
wait $HOLDER 2>/dev/null

echo "# a request held by a thread: its process named, never the kernel"
for mode in thread unshared; do
    rm -f /tmp/holding
    /velmor/bin/line_watch --hold-$mode /dev/$CHIP 8 9 10 11 12 13 14 15 > /tmp/holding &
    HOLDER=$!
    wait_for grep -qs holding /tmp/holding
    run "$PORT" 'q\n'
    check "held by a thread ($mode): its process" refused_beside_holder "pin 0 (line 8) by process $HOLDER (line_watch), named \"thread-holder\"" "$NOT_OPENED"
    kill $HOLDER
    wait $HOLDER 2>/dev/null
done

echo "# a holder's name that would act on the terminal: shown escaped, on one line"
rm -f /tmp/holding
LINE_WATCH_CONSUMER="$(printf 'x\033[2Jy\nz')" /velmor/bin/line_watch --hold-forked /dev/$CHIP 8 9 10 11 12 13 14 15 > /tmp/holding &
HOLDER=$!
wait_for grep -qs holding /tmp/holding
run "$PORT" 'q\n'
check "a consumer of control characters: escaped, one line" refused_beside_holder 'named "x\e[2Jy\nz"' "$NOT_OPENED"
check "a consumer of control characters: no escape reaches the terminal" sh -c "! grep -q \"$(printf '\033')\" /tmp/err"
kill $HOLDER
wait $HOLDER 2>/dev/null

printf 'q\n' | su -s /bin/sh nobody -c "VELMOR_GPIO_LINES=$PORT LD_LIBRARY_PATH=$LIBRARY $PROGRAM" > /tmp/out 2> /tmp/err
echo $? > /tmp/status
check "no permission: the device's path, the reason, the group" refused "/dev/$CHIP: Permission denied; access is usually given by the device's group" "$NOT_OPENED"
printf 'q\n' | su -s /bin/sh nobody -c "VELMOR_GPIO_LINES=vsim-port:8-15 LD_LIBRARY_PATH=$LIBRARY $PROGRAM" > /tmp/out 2> /tmp/err
echo $? > /tmp/status
check "no permission, the chip by its label: the chips it could not read" refused "no GPIO chip vsim-port that this user may open (/dev/$CHIP: Permission denied; access is usually given by the device's group" "$NOT_INITIALISED"
printf 'q\n' | su -s /bin/sh nobody -c "VELMOR_GPIO_LINES=gpiochip99:0-7 LD_LIBRARY_PATH=$LIBRARY $PROGRAM" > /tmp/out 2> /tmp/err
echo $? > /tmp/status
check "no permission, a number of no chip: no such chip, the chips that could not be read" refused "no GPIO chip gpiochip99: there is no such chip (the chips: $CHIP (Permission denied))" "$NOT_INITIALISED"

echo "# break before make: lines that stop driving are inputs before the others drive"
# The watch prints each line's new direction in the kernel's order; lines 8-11 (pins 0-3) are wired
# to lines 12-15 (pins 4-7) on a loopback board.
broke_before_made() {  # the lines that stop driving, then those that start
    awk -v stopping="$1" -v starting="$2" '
        BEGIN { split(stopping, s, " "); split(starting, m, " ") }
        { for (i in s) if ($1 == s[i] && $2 == "input") { broken[$1] = 1 }
          for (i in m) if ($1 == m[i] && $2 == "output") { for (j in s) if (!(s[j] in broken)) bad = 1; made[$1] = 1 } }
        END { for (i in m) if (!(m[i] in made)) bad = 1; exit bad }' /tmp/watch
}
start "$PORT"
answer '1\n1\n2\n1\n1\n1\n1\n0\n0\n0\n0\n'
check "choice 2: pins 0-3 inputs" is_in 8
check "choice 2: pins 4-7 outputs" is_out 12
/velmor/bin/line_watch /dev/$CHIP 8 9 10 11 12 13 14 15 > /tmp/watch &
WATCH=$!
wait_for grep -qs watching /tmp/watch
answer '2\n0\n0\n0\n0\n1\n1\n1\n1\n'
check "choice 2, the pins trade places: lines 12-15 inputs before lines 8-11 drive" broke_before_made "12 13 14 15" "8 9 10 11"
: > /tmp/watch
answer '2\n1\n1\n1\n1\n0\n0\n0\n0\n'
check "choice 2, back: lines 8-11 inputs before lines 12-15 drive" broke_before_made "8 9 10 11" "12 13 14 15"
: > /tmp/watch
answer '1\n0\n'
check "choice 1, all outputs: one change, no line an input on the way" sh -c "! grep -q ' input' /tmp/watch"
kill $WATCH
finish
check "break before make: ends as quit does" completed

echo "# a failed read while the lines are taken: the board does not open, nothing is guessed"
run_failing() {  # the ioctl that fails, from which call, the lines
    printf 'q\n' | LD_PRELOAD=/velmor/lib/failing_ioctl.so VELMOR_FAILING_IOCTL=$1 VELMOR_FAILING_FROM=$2 \
        VELMOR_GPIO_LINES="$3" LD_LIBRARY_PATH=$LIBRARY $PROGRAM > /tmp/out 2> /tmp/err
    echo $? > /tmp/status
}
run_failing get_values 1 "$PORT"
check "the levels not read: refused with the chip, the step and the reason" refused "reading the levels of the pins on /dev/$CHIP: Input/output error" "$NOT_OPENED"
# the first line info read is the check of the kernel's interface at start; the directions follow
run_failing lineinfo 2 "$PORT"
check "the directions not read: refused with the chip, the step and the reason" refused "reading the pins' directions on /dev/$CHIP: Input/output error" "$NOT_OPENED"

echo "# a change of direction and its read-back fail once: the directions are read again at the next call"
START_ENV="LD_PRELOAD=/velmor/lib/failing_ioctl.so VELMOR_FAILING_IOCTL=set_config VELMOR_FAILING_ONCE=1 VELMOR_FAILING_READBACK=1"
start "$PORT"
START_ENV=
answer '1\n0\n'
answer '5\n85\nq\n'
finish
check "the failed change said" err_has "setting the pins' directions on /dev/$CHIP: Input/output error"
check "after it, 85 is sent" out_has "The Byte value  85 is sent to GPIO"
check "after it, the directions are known again: no stale reason" sh -c "! grep -qF 'are not known' /tmp/err"

echo "# line 0 can be named"
start "$CHIP:ZERO,9-15"
answer '1\n0\n5\n1\nq\n'
check "ZERO is line 0, which is driven" level_is 0 1
finish
check "ZERO: ends as quit does" completed

echo "# a device cgroup that refuses the chip (EPERM, as in a container): a lack of permission too"
mkdir -p /tmp/devices && mount -t cgroup -o devices devices /tmp/devices && mkdir -p /tmp/devices/refused
MAJOR=$((0x$(stat -c '%t' /dev/$CHIP)))
echo "c $MAJOR:* rwm" > /tmp/devices/refused/devices.deny
# A shell of its own joins the group: $$ is its own there.
sh -c "echo \$\$ > /tmp/devices/refused/tasks; printf 'q\\n' | VELMOR_GPIO_LINES=$PORT LD_LIBRARY_PATH=$LIBRARY $PROGRAM > /tmp/out 2> /tmp/err; echo \$? > /tmp/status"
check "refused by a device cgroup: Operation not permitted, and the group" refused "/dev/$CHIP: Operation not permitted; access is usually given by the device's group" "$NOT_OPENED"
sh -c "echo \$\$ > /tmp/devices/refused/tasks; printf 'q\\n' | VELMOR_GPIO_LINES=vsim-port:8-15 LD_LIBRARY_PATH=$LIBRARY $PROGRAM > /tmp/out 2> /tmp/err; echo \$? > /tmp/status"
check "refused by a device cgroup, the chip by its label: the chip's own reason" refused "no GPIO chip vsim-port that this user may open (/dev/$CHIP: Operation not permitted" "$NOT_INITIALISED"

echo "# lines left as outputs keep their levels at the first change of direction"
# gpio-sim keeps a released line's direction and gives it its pull's level, as the issue found it
run "$PORT" '1\n0\nq\n'
pulls 255
check "an earlier session left the lines as outputs at 1" all_lines level_is_one
start "$PORT"
answer '2\n0\n0\n0\n0\n0\n0\n0\n1\n'
check "pin 7 an input" is_in 15
for offset in 8 9 10 11 12 13 14; do check "line $offset still drives 1" level_is $offset 1; done
finish
run "$PORT" '1\n0\nq\n'
pulls 255
start "$PORT"
answer '5\n0\nq\n'
check "lines left as outputs are outputs: choice 5 drives them" all_lines level_is_zero
finish

echo "# VELMOR_GPIO_BIAS: the bias of every pin while it is an input, from the request on"
run "$PORT" '1\n1\nq\n'
pulls 90
run_biased pull-up "$PORT" '3\nq\n'
check "pull-up: the inputs read 1" out_has "Byte value received from GPIO = 0xff"
check "pull-up: ends as quit does" completed
run_biased pull-down "$PORT" '3\nq\n'
check "pull-down: the inputs read 0" out_has "Byte value received from GPIO = 0x0"
pulls 0
run_biased pull-up "$PORT" '1\n0\n1\n1\n3\nq\n'
check "pull-up: pins made inputs again by choice 1 read 1" out_has "Byte value received from GPIO = 0xff"
run_biased as-is "$PORT" '3\nq\n'
check "as-is: the lines keep the bias they have" out_has "Byte value received from GPIO = 0xff"
run_biased up "$PORT" 'q\n'
check "refused: VELMOR_GPIO_BIAS=up" refused "VELMOR_GPIO_BIAS=\"up\": the bias of the pins that are inputs is pull-up, pull-down, disabled or as-is" "$NOT_INITIALISED"

echo "# a label two chips share, a name two lines share"
mkdir -p /sys/kernel/config/gpio-sim/twin/bank0
echo 8 > /sys/kernel/config/gpio-sim/twin/bank0/num_lines
echo vsim-port > /sys/kernel/config/gpio-sim/twin/bank0/label
for offset in 0 1; do mkdir /sys/kernel/config/gpio-sim/twin/bank0/line$offset; echo DUP > /sys/kernel/config/gpio-sim/twin/bank0/line$offset/name; done
echo 1 > /sys/kernel/config/gpio-sim/twin/live
TWIN=$(cat /sys/kernel/config/gpio-sim/twin/bank0/chip_name)
run "vsim-port:8-15" 'q\n'
check "the label vsim-port, twice: both chips named" refused "the label vsim-port is" "$NOT_INITIALISED"
check "the label vsim-port, twice: the other chip" err_has "/dev/$TWIN"
chmod 666 /dev/$CHIP
printf 'q\n' | su -s /bin/sh nobody -c "VELMOR_GPIO_LINES=vsim-port:8-15 LD_LIBRARY_PATH=$LIBRARY $PROGRAM" > /tmp/out 2> /tmp/err
echo $? > /tmp/status
check "the label, for a user who can read only one of its chips: refused, the unread chip named" \
    refused "the label vsim-port is /dev/$CHIP's, but /dev/$TWIN" "$NOT_INITIALISED"
check "the label, one chip unread: the reason, and to name the chip otherwise" \
    err_has "could not be read (Permission denied) and may have it too: name the chip by its path or number"
chmod 600 /dev/$CHIP
run "$TWIN:DUP,1-7" 'q\n'
check "the name DUP, twice: both offsets named" refused "has two lines named DUP (offsets 0 and 1)" "$NOT_INITIALISED"
# a chip of the kernel's with no node in /dev (a container given only some): it may have the label
rm /dev/$TWIN
run "vsim-port:8-15" 'q\n'
check "the label, a chip with no node: refused, that chip named" \
    refused "the label vsim-port is /dev/$CHIP's, but $TWIN could not be read (no node in /dev) and may have it too: name the chip by its path or number" "$NOT_INITIALISED"
printf 'q\n' | su -s /bin/sh nobody -c "VELMOR_GPIO_LINES=vsim-port:8-15 LD_LIBRARY_PATH=$LIBRARY $PROGRAM" > /tmp/out 2> /tmp/err
echo $? > /tmp/status
check "the label, two chips unread for two reasons: the first chip's reason" \
    refused "no GPIO chip vsim-port that this user may open (/dev/$CHIP, $TWIN: Permission denied; access is usually given" "$NOT_INITIALISED"
echo 0 > /sys/kernel/config/gpio-sim/twin/live

echo "# two nodes of one chip are one chip"
ln -s $CHIP /dev/gpiochip77
run "vsim-port:8-15" 'q\n'
check "a link to the chip in /dev: the label is one chip's" completed
rm /dev/gpiochip77
mknod /dev/gpiochip78 c $(sed 's/:/ /' /sys/bus/gpio/devices/$CHIP/dev)
run "vsim-port:8-15" 'q\n'
check "a second node of the chip: the label is one chip's" completed
rm /dev/gpiochip78

echo "# a line the kernel holds from the start: a hog"
HOGGED=/sys/kernel/config/gpio-sim/hogged
mkdir -p $HOGGED/bank0/line1/hog
echo 8 > $HOGGED/bank0/num_lines
echo the-hog > $HOGGED/bank0/line1/hog/name
echo output-high > $HOGGED/bank0/line1/hog/direction
echo 1 > $HOGGED/live
run "$(cat $HOGGED/bank0/chip_name):0-7" 'q\n'
check "a hog: the kernel holds it" refused "lines held on /dev/$(cat $HOGGED/bank0/chip_name): pin 1 (line 1) by the kernel (a driver or a hog), named \"the-hog\"" "$NOT_OPENED"
# processes that start and end during the look hold nothing: the hog stays the kernel's
sh -c 'while :; do /bin/true; done' &
CHURN=$!
hog_said=0
for attempt in 1 2 3 4 5 6; do
    run "$(cat $HOGGED/bank0/chip_name):0-7" 'q\n'
    err_has "pin 1 (line 1) by the kernel (a driver or a hog)" && hog_said=$((hog_said + 1))
done
kill $CHURN
check "a hog while processes come and go: the kernel's, 6 of 6" [ $hog_said = 6 ]
# decided for each line: a program that holds lines of another chip changes nothing
start "$PORT"
run "$(cat $HOGGED/bank0/chip_name):0-7" 'q\n'
check "a hog beside a program's lines elsewhere: still the kernel's" err_has "pin 1 (line 1) by the kernel (a driver or a hog), named \"the-hog\""
finish
# a request of the first version names no lines: its holder cannot be known, and neither is claimed
/velmor/bin/line_watch --hold-v1 /dev/$(cat $HOGGED/bank0/chip_name) 3 > /tmp/holding &
HOLDER=$!
wait_for grep -qs holding /tmp/holding
run "$(cat $HOGGED/bank0/chip_name):0-7" 'q\n'
V1_UNSEEN="by a holder that could not be seen (a request of the interface's first version is open, and /proc does not give its lines)"
check "a first-version holder: what could not be seen, and its name" err_has "pin 3 (line 3) $V1_UNSEEN, named \"v1-holder\""
check "a first-version holder: the hog no longer claimed the kernel's" err_has "pin 1 (line 1) $V1_UNSEEN, named \"the-hog\""
kill $HOLDER
echo 0 > $HOGGED/live

echo "# line names a setting cannot hold, and names that look like numbers"
NAMED=/sys/kernel/config/gpio-sim/named
mkdir -p $NAMED/bank0
echo 16 > $NAMED/bank0/num_lines
echo vsim-named-t > $NAMED/bank0/label
line=0
for name in "C,D" "E:F" 8a 1e "8,9" "t:8"; do mkdir $NAMED/bank0/line$line; echo "$name" > $NAMED/bank0/line$line/name; line=$((line + 1)); done
echo 1 > $NAMED/live
NAMES_CHIP=$(cat $NAMED/bank0/chip_name)
run "$NAMES_CHIP:E:F,C,D,2-7" 'q\n'
check "names with a colon and a comma: one line, the first cut" refused "line 1 of /dev/$NAMES_CHIP is named E:F, and a name with a ',' or a ':' cannot be written" "$NOT_INITIALISED"
run "$NAMES_CHIP:8,9,10,11,12,13,14,NOPE" 'q\n'
check "a name with a comma that the setting writes as offsets: not blamed" refused "/dev/$NAMES_CHIP has no line named NOPE" "$NOT_INITIALISED"
run "vsim-named-t:8-14,NOPE" 'q\n'
check "a name with a colon that the label and the lines make: not blamed" refused "/dev/$NAMES_CHIP has no line named NOPE" "$NOT_INITIALISED"
run "$NAMES_CHIP:C,D,2-7" 'q\n'
check "a name with a comma: said, with its offset" refused "line 0 of /dev/$NAMES_CHIP is named C,D, and a name with a ',' or a ':' cannot be written in VELMOR_GPIO_LINES: name that line by its offset, 0" "$NOT_INITIALISED"
run "$NAMES_CHIP:E:F,2-8" 'q\n'
check "a name with a colon: said, with its offset" refused "line 1 of /dev/$NAMES_CHIP is named E:F, and a name with a ',' or a ':' cannot be written" "$NOT_INITIALISED"
run "$NAMES_CHIP:8a,1e,4-9" 'q\n'
check "8a and 1e are names" sh -c "[ \"\$(cat /tmp/status)\" = 0 ] && grep -qF '$NAMES_CHIP \"vsim-named-t\"' /tmp/err && grep -qF 'pins 0-7 lines 2-9' /tmp/err"
echo 0 > $NAMED/live

echo "# many chips: listed by number, cut once; a chip's name matched whole (gpiochipN is not gpiochipN0)"
# A chip with a hog on line 9 first, then chips until one is numbered ten times it.
MANY=/sys/kernel/config/gpio-sim/many
mkdir -p ${MANY}0/bank0/line9/hog
echo 16 > ${MANY}0/bank0/num_lines
echo many-hog > ${MANY}0/bank0/line9/hog/name
echo input > ${MANY}0/bank0/line9/hog/direction
echo 1 > ${MANY}0/live
HOG_CHIP=$(cat ${MANY}0/bank0/chip_name)
made=1
while [ ! -e /dev/${HOG_CHIP}0 ] && [ $made -lt 40 ]; do
    mkdir -p $MANY$made/bank0
    echo 16 > $MANY$made/bank0/num_lines
    echo "many-chips-$made" > $MANY$made/bank0/label
    echo 1 > $MANY$made/live
    made=$((made + 1))
done
check "a chip numbered ten times the hog's" [ -e /dev/${HOG_CHIP}0 ]
run "gpiochip999:0-7" 'q\n'
# The lowest-numbered chips, in the order of their numbers (gpiochip10 after gpiochip9, not after
# gpiochip1), then how many more, adding up to all of them.
listed_by_number() {
    numbers=$(ls /dev | sed -n 's/^gpiochip\([0-9]*\)$/\1/p' | sort -n | tr '\n' ' ')
    sed -n 's/.*the chips: \(.*\) and \([0-9]*\) more).*/\1|\2/p' /tmp/err | awk -F'|' -v numbers="$numbers" '
        { all = split(numbers, wanted, " "); n = split($1, items, ", ")
          for (i = 1; i <= n; i++) if (substr(items[i], 9) + 0 != wanted[i] + 0) exit 1
          exit !(n + $2 == all && wanted[all] + 0 >= 10) }
        END { if (NR != 1) exit 1 }'
}
check "the chips by number, two digits among them, cut once with how many are left out" listed_by_number
start "${HOG_CHIP}0:8-15"
run "$HOG_CHIP:8-15" 'q\n'
check "a hog on gpiochipN beside a session on gpiochipN0: the kernel's" err_has "pin 1 (line 9) by the kernel (a driver or a hog), named \"many-hog\""
finish
number=0
while [ $number -lt $made ]; do echo 0 > $MANY$number/live; number=$((number + 1)); done

echo "# the chip removed while the program waits at the menu"
start "$PORT"
answer '3\n'
echo 0 > $SIM/live
answer '3\n'
# a change of direction fails, and so does reading them back: the directions are unknown
answer '1\n1\n5\n85\nq\n'
finish
check "directions unknown: choice 5 writes nothing and says so" sh -c "! grep -qF 'The Byte value  85 is sent' /tmp/out"
check "directions unknown: the reason" err_has "the pins' directions are not known: reading them from /dev/$CHIP: No such device"
check "the next read is reported: the system's reason" err_has "reading the pins of /dev/$CHIP: No such device"
check "the next read is reported: the program's report" err_has "error: Could not read GPIO state via CGOS"
check "quit still ends cleanly" sh -c "[ \"\$(cat /tmp/status)\" = 0 ] && grep -q 'VELMOR GPIO FUNCTION completed.' /tmp/out"

# Last: a chip made and removed so often leaves its numbers taken for a while.
echo "# a chip that comes and goes during the search: never a message that contradicts itself"
FLICKER=/sys/kernel/config/gpio-sim/flicker
mkdir -p $FLICKER/bank0
echo 8 > $FLICKER/bank0/num_lines
echo vsim-flicker > $FLICKER/bank0/label
(while :; do echo 1 > $FLICKER/live; sleep 0.01; echo 0 > $FLICKER/live; sleep 0.01; done) 2>/dev/null &
TOGGLER=$!
taken=0 changed=0 absent=0 contradicted=0
for attempt in $(seq 40); do
    run "vsim-flicker:0-7" 'q\n'
    if grep -q "is not a GPIO chip" /tmp/err || [ "$(wc -l < /tmp/err)" != 1 ] ||
        { grep -q "no GPIO chip vsim-flicker" /tmp/err && grep -q '"vsim-flicker"' /tmp/err; }; then
        contradicted=$((contradicted + 1)); sed 's/^/#   /' /tmp/err
    elif grep -q '"vsim-flicker"): pins 0-7' /tmp/err; then taken=$((taken + 1))
    elif grep -q "the GPIO chips changed while vsim-flicker was looked for" /tmp/err; then changed=$((changed + 1))
    else absent=$((absent + 1))
    fi
done
kill $TOGGLER
wait $TOGGLER 2>/dev/null
echo 0 > $FLICKER/live 2>/dev/null
echo "# of 40 starts: $taken took the lines, $changed said the chips changed, $absent found no such chip"
check "a chip that comes and goes: no message contradicts itself, 40 of 40" [ $contradicted = 0 ]

echo "# $failures failed"
exit $failures
