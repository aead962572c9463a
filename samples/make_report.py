#!/usr/bin/env python3
"""Writes samples/report.866: a short DOS-era report in cp866 with CR LF line ends, a table
drawn with box characters, and the Ctrl-Z that DOS editors put at the end of a text.

Run once from the top of the repository; the result is committed as it stands.
"""

LINES = [
    "ОТЧЁТ О РАБОТЕ СКЛАДА",
    "",
    "Склад № 3, г. Самара. Составлен 14 марта 1994 г.",
    "",
    "За первый квартал поступило больше товара, чем было отпущено.",
    "Остатки на конец квартала приведены в таблице.",
    "",
    "┌────┬──────────────────────┬──────────┬──────────┐",
    "│ №  │ Наименование         │ Ед. изм. │ Остаток  │",
    "├────┼──────────────────────┼──────────┼──────────┤",
    "│ 1  │ Гвозди строительные  │ кг       │    412   │",
    "│ 2  │ Доска обрезная       │ м3       │     17   │",
    '│ 3  │ Краска "Эмаль"       │ л        │    250   │',
    "└────┴──────────────────────┴──────────┴──────────┘",
    "",
    "Заведующий складом ________ И. П. Щукин",
]


def main():
    text = "".join(line + "\r\n" for line in LINES)
    with open("samples/report.866", "wb") as out:
        out.write(text.encode("cp866") + b"\x1a")


if __name__ == "__main__":
    main()
